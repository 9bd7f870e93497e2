#pragma once

#include "platform/dialogs/UserDialogs.h"

namespace tessaly {

// The real boxes, parented to the active window and captioned with the application's title.
class StandardDialogs final : public UserDialogs {
public:
    void information(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text, const QString &caption) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &initial) override;
    QString openFileName(const QString &caption, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &filter,
                         const QString &defaultSuffix) override;
    std::optional<QFont> chooseFont(const QFont &initial) override;
    std::optional<QColor> chooseColor(const QColor &initial) override;
    int runModal(QDialog &dialog) override;
};

} // namespace tessaly
