#include <type_traits>

#include <QCoreApplication>

#include "shell/zkdivrinForm.h"

static_assert(std::is_same_v<decltype(&zkdivrinForm), TModuleFormFunc>);

extern "C" Q_DECL_EXPORT QWidget *zkdivrinForm(const char16_t *, std::int32_t, std::int32_t *result)
{
    if (result)
        *result = 0;
    try {
        auto *form = new TdivrinForm;
        // The application owns the window until the host takes it: a window the host never
        // frees goes when the application quits, so the list screen still stores its settings.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, form, [form] { delete form; });
        return form;
    } catch (...) {
        // Nothing throws into the host.
        return nullptr;
    }
}
