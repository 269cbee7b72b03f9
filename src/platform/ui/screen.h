#pragma once

// Pixels per inch of the screen, with an override for tests, and the scaling of sizes that
// were designed at 96 pixels per inch.

namespace ui {

int screenPixelsPerInch();             // the override when set, else the primary screen's
void setPixelsPerInchOverride(int ppi);  // 0 removes the override
int scaleFrom96(int pixels);           // pixels * ppi / 96, truncated

} // namespace ui
