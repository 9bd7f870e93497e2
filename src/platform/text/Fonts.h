#pragma once

namespace tessaly {

// Maps the Windows face names the forms use to installed faces and loads Qt's own Chinese texts.
void installFontsAndTranslations();

} // namespace tessaly
