#pragma once

#include "platform/dialogs/UserDialogs.h"

#include <QDialog>
#include <QList>
#include <QQueue>
#include <QString>

#include <functional>

namespace tessaly::test {

// Answers every box from a script and records what was shown, in order.
class ScriptedDialogs final : public UserDialogs {
public:
    struct Shown {
        QString kind; // "information", "error", "confirm", "input", "open", "save", "font", "color", "modal"
        QString caption;
        QString text;
    };

    QList<Shown> shown;

    // Answers, used first in first out; when a queue is empty: confirm says Cancel, input and
    // file choosers are cancelled, font and colour dialogs are cancelled.
    QQueue<bool> confirmAnswers;
    QQueue<std::optional<QString>> inputAnswers;
    QQueue<QString> fileAnswers;
    QQueue<std::optional<QFont>> fontAnswers;
    QQueue<std::optional<QColor>> colorAnswers;
    // Acts inside the next modal dialog; it returns the dialog's result code. With none queued
    // the dialog is rejected at once.
    QQueue<std::function<int(QDialog &)>> modalActions;
    // Runs once while the next message or error box is "open", with its text: what happens
    // while a box holds up the code that showed it.
    std::function<void(const QString &)> whileShown;

    void information(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text, const QString &caption) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &initial) override;
    QString openFileName(const QString &caption, const QString &filter,
                         const QString &defaultSuffix) override;
    QString saveFileName(const QString &caption, const QString &filter,
                         const QString &defaultSuffix, Replacing replacing) override;
    std::optional<QFont> chooseFont(const QFont &initial) override;
    std::optional<QColor> chooseColor(const QColor &initial) override;
    int runModal(QDialog &dialog) override;

    // What the font and colour dialogs were opened with, in order.
    QList<QFont> fontInitials;
    QList<QColor> colorInitials;

    // Texts shown of one kind, in order.
    QStringList texts(const QString &kind) const;
    QString lastDefaultSuffix;
    Replacing lastReplacing = Replacing::Ask;

private:
    void shownNow(const QString &text);
};

} // namespace tessaly::test
