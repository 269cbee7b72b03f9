#pragma once

// The list screen in a window, made and loaded as the main window makes it: for every test
// that opens the screen (its own tests and the import's commands on it).

#include <QWidget>

class TShowDivrinForm;

namespace screentest {

class ScreenWindow
{
public:
    explicit ScreenWindow(bool show = true);
    ~ScreenWindow();
    TShowDivrinForm &screen() const { return *m_screen; }
    QWidget &window() { return m_window; }
    // Destroys the screen (it stores its select mode).
    void destroyScreen();

private:
    QWidget m_window;
    TShowDivrinForm *m_screen = nullptr;
};

} // namespace screentest
