// Plug-ins that the host must refuse with a clear text: built with one of these set.
//   ZK_NO_EXPORT       a real library without the "<name>Form" export
//   ZK_PLAIN_WINDOW    the export gives a window without IModuleForm
//   ZK_NO_WINDOW       the export gives no window

#include <cstdint>

#include <QWidget>

#if defined(ZK_NO_EXPORT)
extern "C" Q_DECL_EXPORT int zknoexportVersion()
{
    return 1;
}
#elif defined(ZK_PLAIN_WINDOW)
extern "C" Q_DECL_EXPORT QWidget *zkplainForm(const char16_t *, std::int32_t, std::int32_t *result)
{
    if (result)
        *result = 0;
    return new QWidget;
}
#elif defined(ZK_NO_WINDOW)
extern "C" Q_DECL_EXPORT QWidget *zknowindowForm(const char16_t *, std::int32_t, std::int32_t *)
{
    return nullptr;
}
#endif
