#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace tessaly {

// Every box and standard dialog the program shows goes through this one interface, so tests can
// answer them and read back exactly what was shown.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // The standard message box: the application title as caption, one OK button.
    virtual void information(const QString &text) = 0;
    // The standard error box for unexpected failures: the failure's own text.
    virtual void error(const QString &text) = 0;
    // OK / Cancel with a question icon and an explicit caption; true for OK.
    virtual bool confirm(const QString &text, const QString &caption) = 0;
    // One-line prompt; nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                            const QString &initial) = 0;
    // Whether the save chooser asks before a chosen file is replaced.
    enum class Replacing { Ask, Silently };
    // File choosers; an empty text when cancelled. defaultSuffix is added to a name without one.
    virtual QString openFileName(const QString &caption, const QString &filter,
                                 const QString &defaultSuffix) = 0;
    virtual QString saveFileName(const QString &caption, const QString &filter,
                                 const QString &defaultSuffix, Replacing replacing) = 0;
    virtual std::optional<QFont> chooseFont(const QFont &initial) = 0;
    virtual std::optional<QColor> chooseColor(const QColor &initial) = 0;

    // Shows a dialog modally and returns its result code. Tests act inside the dialog here.
    virtual int runModal(QDialog &dialog) = 0;
};

} // namespace tessaly
