#pragma once

#include "maintenance/AutoBackup.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tessaly {

struct AppContext;

// The page of 数据维护 for the clinic's copies: whether they are made by themselves and where,
// the copies with their dates, sizes and checks, a copy now, and a copy restored.
class BackupsPage : public QWidget {
    Q_OBJECT
public:
    BackupsPage(AppContext &context, QWidget *parent);

    // Reads the settings and the copies again.
    void reload();
    // The copy of the selected row (nullptr when none is selected).
    const BackupRecord *selectedCopy() const;

    void btSaveSettingsClick();
    void btBackupNowClick();
    void btRestoreClick();

    // Restores a copy through the dialog's own 恢复.
    std::function<void(const QString &)> restore;

    QGroupBox *GroupBoxSettings = nullptr;
    QCheckBox *cbAutomatic = nullptr;
    QLineEdit *edFolder = nullptr;
    QLineEdit *edSecondFolder = nullptr;
    QLabel *laSecondHint = nullptr;
    QSpinBox *spWarnDays = nullptr;
    QPushButton *btSaveSettings = nullptr;
    QGroupBox *GroupBoxCopies = nullptr;
    QLabel *laStatus = nullptr;
    QTableWidget *gridCopies = nullptr;
    QPushButton *btBackupNow = nullptr;
    QPushButton *btRestore = nullptr;

private:
    AppContext &m_context;
    std::vector<BackupRecord> m_copies; // the rows of gridCopies
};

} // namespace tessaly
