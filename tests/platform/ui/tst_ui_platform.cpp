/*
 * Checks scaling by pixels per inch, the substituted font, the recognition of frames and their
 * messages, and the results of modal forms. The scaling and modal tests steer the code through
 * settings that outlive a test, so each takes its own out at the end, with 0 or an empty function.
 * The modal tests cover both ways a form gets its result: from a real event loop, and from a
 * runner that stands in for it.
 */
#include <QFontInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/gtestqt.h"

#include "ui/fonts.h"
#include "ui/form.h"
#include "ui/frame.h"
#include "ui/screen.h"

TEST(UiScreen, OverrideDrivesScaling)
{
    struct Case { int ppi; int designed; int expected; };
    // Designed size times ppi over 96, with the fraction dropped: 18 * 144 / 96 is 27, and 30 *
    // 120 / 96 is 37.5, which gives 37.
    const Case cases[] = {{96, 80, 80}, {120, 80, 100}, {144, 18, 27}, {120, 30, 37}};
    for (const Case &c : cases) {
        ui::setPixelsPerInchOverride(c.ppi);
        EXPECT_EQ(ui::screenPixelsPerInch(), c.ppi);
        EXPECT_EQ(ui::scaleFrom96(c.designed), c.expected) << c.ppi << " " << c.designed;
    }
    // Without the override the value depends on the machine, so it is only checked to be positive.
    ui::setPixelsPerInchOverride(0);
    EXPECT_GT(ui::screenPixelsPerInch(), 0);
}

TEST(UiFonts, SongTiIsSubstitutedByAnInstalledCjkFont)
{
    ui::installFontSubstitutions();
    const QFont font = ui::hostFont();
    EXPECT_EQ(font.pixelSize(), 12);
    // QFontInfo names the font actually matched, where QFont would repeat the one asked for.
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(family.contains(QLatin1String("CJK"))) << family.toStdString();
    EXPECT_TRUE(ui::fontRenders(font, QStringLiteral("红利转投资频率设置【】")));
}

TEST(UiFrame, FramesAreToldApartFromOtherWidgets)
{
    QWidget panel;
    auto *frame = new ui::TFrame(&panel);
    auto *other = new QWidget(&panel);
    EXPECT_TRUE(ui::TFrame::IsFrame(frame));
    EXPECT_FALSE(ui::TFrame::IsFrame(other));
    EXPECT_FALSE(ui::TFrame::IsFrame(nullptr));

    int got = 0;
    qintptr lParam = -1;
    QObject::connect(frame, &ui::TFrame::hostMessage, [&](int message, qintptr, qintptr l) {
        got = message;
        lParam = l;
    });
    frame->HostMessage(1594, 9999, 1);
    EXPECT_EQ(got, 1594);
    EXPECT_EQ(lParam, 1);
}

TEST(UiForm, ModalResultClosesAndIsReturned)
{
    struct Case { int set; bool viaReject; int expected; };
    const Case cases[] = {{ui::mrOk, false, 1}, {ui::mrCancel, false, 2}, {0, true, 2}};
    for (const Case &c : cases) {
        ui::TForm form;
        // The zero timer fires only once ShowModal() runs its event loop, so the result is set
        // while the form is open.
        QTimer::singleShot(0, &form, [&form, c] {
            if (c.viaReject)
                form.reject();
            else
                form.SetModalResult(c.set);
        });
        EXPECT_EQ(form.ShowModal(), c.expected);
        EXPECT_EQ(form.ModalResult(), c.expected);
        EXPECT_FALSE(form.isVisible());
    }
}

TEST(UiForm, ModalRunnerAnswersInsteadOfTheEventLoop)
{
    QDialog *seen = nullptr;
    ui::setModalRunner([&seen](QDialog *dialog) { seen = dialog; return int(ui::mrOk); });
    ui::TForm form;
    EXPECT_EQ(form.ShowModal(), ui::mrOk);
    EXPECT_EQ(seen, &form);
    // The runner refers to the local `seen`, so it must be gone before the test returns.
    ui::setModalRunner({});
}
