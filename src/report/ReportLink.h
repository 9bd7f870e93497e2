#pragma once

namespace tessaly {

class MainShared;

// The main window's header link "打印预览": the report dialog for the current patient and the
// current visit, modal, owned by the main window. Without a current patient, or without a visit
// that has been saved (a visit being added has no key yet), it says there is nothing to print.
void Label26Click(MainShared &shared);

} // namespace tessaly
