// The plug-in folder: finding the modules, loading them with dlopen, and refusing real broken
// libraries with a clear text while the good module still loads.

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "hosttestenv.h"
#include "pluginloader.h"
#include "moduleapi/moduleboundary.h"

namespace {

using fundhost::ModuleLibrary;
using fundhost::PluginFile;

// A plug-in folder with the real module, three broken libraries built for the test and a file
// that is no library at all.
class PluginFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hosttest::testHome();
        ASSERT_TRUE(m_dir.isValid());
        // The name matters as much as the content: findPlugins takes the module's name from the
        // file name, so libzkdivrin.so becomes zkdivrin.
        ASSERT_TRUE(QFile::link(QStringLiteral(ZK_MODULE_PATH), path("libzkdivrin.so")));
        for (const char *name : {"libzknoexport.so", "libzkplain.so", "libzknowindow.so"})
            ASSERT_TRUE(QFile::copy(QDir(QStringLiteral(ZK_BROKEN_PLUGIN_DIR)).filePath(QLatin1String(name)), path(name)))
                << name;
        // The name fits a library and the content does not, so this file passes the search and
        // fails only when it is loaded.
        QFile junk(path("libzkjunk.so"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("this is not an ELF file\n");
        junk.close();
        // Must stay out of the search result; its name has neither the lib prefix nor the .so
        // suffix.
        QFile notes(path("README.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    }

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

TEST_F(PluginFolder, FindsTheLibrariesByName)
{
    QStringList names;
    for (const PluginFile &file : fundhost::findPlugins(folder()))
        names << file.name;
    // The comparison covers the order too: the names come back sorted, not in the order SetUp
    // created them.
    EXPECT_EQ(names, (QStringList{"zkdivrin", "zkjunk", "zknoexport", "zknowindow", "zkplain"}));
    EXPECT_TRUE(fundhost::findPlugins(folder() + QStringLiteral("/missing")).isEmpty());
}

TEST_F(PluginFolder, BrokenLibrariesGiveAClearTextAndTheModuleStillLoads)
{
    struct Case
    {
        const char *name;
        bool loads;          // dlopen and the export succeed
        const char *reason;  // in the text of the failure
    };
    // The rows fail at two stages: the first two in load(), the last two only in createForm(),
    // after the library has loaded.
    const Case cases[] = {
        {"zkjunk", false, "无法加载模块 zkjunk"},
        {"zknoexport", false, "没有入口 zknoexportForm"},
        {"zkplain", true, "没有 IModuleForm 接口"},
        {"zknowindow", true, "没有返回窗口"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // Both placeholders are filled by one arg() call, so a percent sign in the folder's path
        // could not be taken for a placeholder.
        const PluginFile file{QString::fromLatin1(c.name), QStringLiteral("%1/lib%2.so").arg(folder(), QLatin1String(c.name))};
        auto library = ModuleLibrary::load(file, &error);
        if (!c.loads) {
            EXPECT_FALSE(library);
        } else {
            ASSERT_TRUE(library) << error.toStdString();
            IModuleForm *form = nullptr;
            // A failed createForm() shows in three places: no window, a form pointer still null,
            // and the reason in error.
            EXPECT_EQ(library->createForm(&form, &error), nullptr);
            EXPECT_EQ(form, nullptr);
        }
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    }

    QString error;
    auto module = ModuleLibrary::load({QStringLiteral("zkdivrin"), path("libzkdivrin.so")}, &error);
    ASSERT_TRUE(module) << error.toStdString();
    IModuleForm *form = nullptr;
    // Declared after module, the window is destroyed before it, so the library object is still
    // there while the widget's destructor runs.
    std::unique_ptr<QWidget> window(module->createForm(&form, &error));
    ASSERT_TRUE(window) << error.toStdString();
    // An interface's address can differ from that of its QWidget, so the form is compared with
    // what qt_metacast gives for the interface id, both as void pointers.
    EXPECT_EQ(static_cast<void *>(form), window->qt_metacast(IModuleForm_iid));
    EXPECT_EQ(form->HideCategoryTree(), 0);
}

// A file that dlopen refuses is named for what it is, in Chinese, with the loader's own text
// after it: no module at all, a damaged one, one built for another system.
TEST(PluginLoadFailure, TellsTheCauseAndKeepsTheDetail)
{
    QFile module(QStringLiteral(ZK_MODULE_PATH));
    ASSERT_TRUE(module.open(QIODevice::ReadOnly));
    const QByteArray real = module.readAll();
    ASSERT_GT(real.size(), 4096);
    // e_machine at offset 18, EI_CLASS at 4 (the module is a little-endian 64-bit library).
    QByteArray otherMachine = real;
    otherMachine[18] = char(real[18] == char(183) ? 62 : 183);   // AArch64, or x86-64 on AArch64
    otherMachine[19] = 0;
    QByteArray otherClass = real;
    otherClass[4] = 1;   // 32-bit

    struct Case
    {
        const char *name;
        QByteArray content;
        const char *reason;
    };
    const Case cases[] = {
        {"text", "this is not an ELF file\n", "该文件不是模块"},
        {"empty", "", "该文件不是模块"},
        {"headonly", real.left(40), "模块文件已损坏"},
        {"truncated", real.left(4096), "模块文件已损坏"},
        {"othermachine", otherMachine, "模块是为其他系统或处理器构建的"},
        {"otherclass", otherClass, "模块是为其他系统或处理器构建的"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("libzk%1.so").arg(QLatin1String(c.name)));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        QString error;
        EXPECT_FALSE(ModuleLibrary::load({QStringLiteral("zk") + QLatin1String(c.name), path}, &error));
        const QString expected = QStringLiteral("无法加载模块 zk%1：").arg(QLatin1String(c.name))
                               + QString::fromUtf8(c.reason);
        EXPECT_TRUE(error.startsWith(expected)) << error.toStdString();
        // The loader's text follows, after the Chinese.
        const qsizetype detail = error.indexOf(QStringLiteral("详细信息："));
        EXPECT_GT(detail, expected.size()) << error.toStdString();
        EXPECT_GT(error.size(), detail + 5) << error.toStdString();
    }
}

} // namespace
