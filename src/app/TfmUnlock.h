#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tessaly {

struct AppContext;
class DialogHeaderPanel;
class PasswordEdit;

// The password prompt of a locked program: only the password of the user logged in opens it.
// It cannot be closed or cancelled; it is accepted once the password is right.
class TfmUnlock : public QDialog {
    Q_OBJECT
public:
    TfmUnlock(AppContext &context, QWidget *owner = nullptr);

    void OKClick();

    DialogHeaderPanel *header = nullptr;
    QLabel *lbPrompt = nullptr;
    PasswordEdit *edPass = nullptr;
    QPushButton *OK = nullptr;

public Q_SLOTS:
    // Escape and the close box leave it where it is.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    AppContext &m_context;
};

} // namespace tessaly
