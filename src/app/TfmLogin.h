#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tessaly {

struct AppContext;
class DialogHeaderPanel;
class PasswordEdit;

// The password login. Its outcome is reported only through the context's LoginOK.
class TfmLogin : public QDialog {
    Q_OBJECT
public:
    TfmLogin(AppContext &context, QWidget *owner = nullptr);

    void OKClick();
    void CancelClick();

    DialogHeaderPanel *header = nullptr;
    QLineEdit *edUser = nullptr;
    PasswordEdit *edPass = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *OK = nullptr;
    QPushButton *Cancel = nullptr;

private:
    void FormCreate();

    AppContext &m_context;
};

} // namespace tessaly
