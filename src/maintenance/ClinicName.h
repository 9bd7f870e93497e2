#pragma once

namespace tessaly {

struct AppContext;

// The main window's header link "企业名称设置": asks for the clinic's new name and stores it in
// every 单位信息 row. The windows show it from the next start on.
void Label12Click(AppContext &context);

} // namespace tessaly
