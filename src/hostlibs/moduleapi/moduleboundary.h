#pragma once

// The whole boundary between the host and a module, header-only so that the host needs no
// link to the module: the export's shape, the window interface IModuleForm and the host
// message 1594. The host dlopens the module, calls its export and reaches IModuleForm
// through the returned window with qobject_cast (Qt's interface cast by identifier string).

#include <cstdint>

#include <QEvent>
#include <QObject>
#include <QtGlobal>

class QWidget;

// The window interface of a module. Its slots are those of the host's component interface, in
// this order: QueryInterface (the interface cast by identifier), AddRef and Release (they do
// not govern the window's life), HideCategoryTree, ReloadCategoryTree. No virtual destructor
// comes before them: the host owns the window and deletes it as a widget, never through the
// interface, whose destructor is therefore protected and not virtual.
class IModuleForm
{
public:
    virtual std::int32_t QueryInterface(const char *iid, void **object) = 0;   // 0 or kNoInterface
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;
    virtual std::int32_t HideCategoryTree() = 0;
    virtual void ReloadCategoryTree() = 0;

    static constexpr std::int32_t kNoInterface = std::int32_t(0x80004002u);

protected:
    ~IModuleForm() = default;
};

#define IModuleForm_iid "{49ABFB68-728E-467A-95FF-FA0C042DD4B4}"
Q_DECLARE_INTERFACE(IModuleForm, IModuleForm_iid)

// Message 1594 (the user message base 1024 plus 570) as an event of the same number. The
// module's window relays it to the frames of its client panel when WParam is 9999; frames
// receive it as an event of this type.
class TModuleMessageEvent final : public QEvent
{
public:
    static constexpr int kMessage = 1594;
    static constexpr qintptr kRelayWParam = 9999;
    static constexpr QEvent::Type kType = QEvent::Type(kMessage);

    TModuleMessageEvent(qintptr wParam, qintptr lParam) : QEvent(kType), WParam(wParam), LParam(lParam) {}

    qintptr WParam;
    qintptr LParam;
};

// A module's one export: "<name>Form" in lib<name>.so (zkdivrinForm in libzkdivrin.so).
// The first two arguments are the host's and carry no meaning for the module; when result is
// not null, 0 is written to it. Gives the module's main window, unshown and without a parent.
extern "C" {
using TModuleFormFunc = QWidget *(*)(const char16_t *name, std::int32_t tag, std::int32_t *result);
}
