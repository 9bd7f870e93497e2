/*
 * Answers the program's boxes from queues the test fills and keeps a record of each box in shown,
 * in the order they came. Every override first appends a Shown entry of its kind, then takes the
 * next queued answer, or a cancelling one when its queue is empty. Only information and error pass
 * through shownNow, so the whileShown hook fires for message and error boxes alone. texts reads
 * the record back by kind.
 */
#include "support/ScriptedDialogs.h"

namespace tessaly::test {

void ScriptedDialogs::information(const QString &text)
{
    shown.append({QStringLiteral("information"), QString(), text});
    shownNow(text);
}

void ScriptedDialogs::error(const QString &text)
{
    shown.append({QStringLiteral("error"), QString(), text});
    shownNow(text);
}

// The hook is moved out and cleared before it runs. A box shown from inside the hook therefore
// finds no hook, and a hook that sets a new whileShown leaves it in place for the box after.
void ScriptedDialogs::shownNow(const QString &text)
{
    if (whileShown) {
        auto hook = std::move(whileShown); // once, and not again from inside itself
        whileShown = nullptr;
        hook(text);
    }
}

bool ScriptedDialogs::confirm(const QString &text, const QString &caption)
{
    shown.append({QStringLiteral("confirm"), caption, text});
    return confirmAnswers.isEmpty() ? false : confirmAnswers.dequeue();
}

std::optional<QString> ScriptedDialogs::inputBox(const QString &caption, const QString &prompt,
                                                 const QString &)
{
    shown.append({QStringLiteral("input"), caption, prompt});
    return inputAnswers.isEmpty() ? std::nullopt : inputAnswers.dequeue();
}

QString ScriptedDialogs::openFileName(const QString &caption, const QString &filter,
                                      const QString &defaultSuffix)
{
    // For file choosers the filter goes into the text field, so texts("open") or texts("save")
    // returns filters, not captions.
    shown.append({QStringLiteral("open"), caption, filter});
    lastDefaultSuffix = defaultSuffix;
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString ScriptedDialogs::saveFileName(const QString &caption, const QString &filter,
                                      const QString &defaultSuffix, Replacing replacing)
{
    shown.append({QStringLiteral("save"), caption, filter});
    lastDefaultSuffix = defaultSuffix;
    lastReplacing = replacing;
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

std::optional<QFont> ScriptedDialogs::chooseFont(const QFont &initial)
{
    fontInitials.append(initial);
    shown.append({QStringLiteral("font"), QString(), QString()});
    return fontAnswers.isEmpty() ? std::nullopt : fontAnswers.dequeue();
}

std::optional<QColor> ScriptedDialogs::chooseColor(const QColor &initial)
{
    colorInitials.append(initial);
    shown.append({QStringLiteral("color"), QString(), QString()});
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.dequeue();
}

int ScriptedDialogs::runModal(QDialog &dialog)
{
    // The title becomes the caption and the object name the text, so a test finds a dialog by its
    // object name. The queued action's return value is passed back as the dialog's result code.
    shown.append({QStringLiteral("modal"), dialog.windowTitle(), dialog.objectName()});
    if (modalActions.isEmpty())
        return QDialog::Rejected;
    return modalActions.dequeue()(dialog);
}

// Returns only the text field, which for "modal" is the object name and for "font" and "color" is
// empty.
QStringList ScriptedDialogs::texts(const QString &kind) const
{
    QStringList out;
    for (const Shown &s : shown) {
        if (s.kind == kind)
            out.append(s.text);
    }
    return out;
}

} // namespace tessaly::test
