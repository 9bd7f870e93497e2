#pragma once

#include "platform/dialogs/UserDialogs.h"

#include <QString>

namespace tessaly {

// The real boxes, parented to the active window and captioned with the application's title.
class StandardDialogs final : public UserDialogs {
public:
    explicit StandardDialogs(QString applicationTitle) : m_title(std::move(applicationTitle)) {}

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

private:
    // The caption of the standard boxes. It is not the application's display name, which the
    // window system would append to every window's title.
    QString m_title;
};

} // namespace tessaly
