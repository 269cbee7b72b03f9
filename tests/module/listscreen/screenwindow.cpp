/*
 * Builds the screen inside a plain window, loads its list and optionally shows it, waiting for the
 * window to be exposed and active so that clicks and keys can reach it.
 */
#include "screenwindow.h"

#include <QTest>
#include <QVBoxLayout>

#include "listframe/Base_ListFrame.h"
#include "listscreen/zkShowDivrinForm.h"

namespace screentest {

ScreenWindow::ScreenWindow(bool show)
{
    m_window.resize(1100, 520);
    auto *layout = new QVBoxLayout(&m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    // As the main window's CreateListScreen: made without a parent, then parented and loaded.
    m_screen = new TShowDivrinForm(nullptr);
    m_screen->setParent(&m_window);
    layout->addWidget(m_screen);
    m_screen->raise();
    m_screen->ListFrame->ReloadData();
    if (show) {
        m_window.show();
        // A time-out only warns, and the test goes on.
        if (!QTest::qWaitForWindowExposed(&m_window))
            qWarning("screen not exposed");
        m_window.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_window))
            qWarning("screen not active");
    }
}

ScreenWindow::~ScreenWindow()
{
    destroyScreen();
}

void ScreenWindow::destroyScreen()
{
    // Deleting the child detaches it from m_window, and the null pointer makes a repeated call,
    // such as the destructor's, delete nothing.
    delete m_screen;
    m_screen = nullptr;
}

} // namespace screentest
