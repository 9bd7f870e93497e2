/*
 * Thin wrappers over Qt's standard dialogs, each shown modally over the application's active
 * window, or with no parent when no window is active. Cancelling is told apart from an answer:
 * inputBox, chooseFont and chooseColor return an empty optional, the file name methods an empty
 * string and confirm false.
 */
#include "platform/dialogs/StandardDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tessaly {

namespace {

QWidget *owner() { return QApplication::activeWindow(); }

} // namespace

void StandardDialogs::information(const QString &text)
{
    // The message carries m_title as its caption and no icon; error differs only in its Critical
    // icon.
    QMessageBox box(QMessageBox::NoIcon, m_title, text, QMessageBox::Ok, owner());
    box.exec();
}

void StandardDialogs::error(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, m_title, text, QMessageBox::Ok, owner());
    box.exec();
}

bool StandardDialogs::confirm(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    owner());
    // Enter chooses Ok; Cancel, Escape or closing the box returns false.
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> StandardDialogs::inputBox(const QString &caption, const QString &prompt,
                                                 const QString &initial)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner(), caption, prompt, QLineEdit::Normal, initial, &ok);
    // Cancelling drops the text even when it was edited.
    if (!ok)
        return std::nullopt;
    return text;
}

QString StandardDialogs::openFileName(const QString &caption, const QString &filter,
                                      const QString &defaultSuffix)
{
    QFileDialog dialog(owner(), caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a file that already exists can be accepted.
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A name typed without an extension means the file with this one ("备份" is 备份.BAK).
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString StandardDialogs::saveFileName(const QString &caption, const QString &filter,
                                      const QString &defaultSuffix, Replacing replacing)
{
    QFileDialog dialog(owner(), caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // With Replacing::Silently an existing file is chosen without asking; any other value leaves
    // the dialog's question whether to replace it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, replacing == Replacing::Silently);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<QFont> StandardDialogs::chooseFont(const QFont &initial)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, owner());
    if (!ok)
        return std::nullopt;
    return font;
}

std::optional<QColor> StandardDialogs::chooseColor(const QColor &initial)
{
    // getColor has no flag for cancelling; it returns an invalid colour then, which becomes an
    // empty optional.
    const QColor color = QColorDialog::getColor(initial, owner());
    if (!color.isValid())
        return std::nullopt;
    return color;
}

// Returns the dialog's result code, such as QDialog::Accepted.
int StandardDialogs::runModal(QDialog &dialog) { return dialog.exec(); }

} // namespace tessaly
