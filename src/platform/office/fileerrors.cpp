/*
 * Maps an errno value to a short Chinese cause, and writeErrorText sets that cause behind the path
 * in one sentence. The caller passes the number in; errno itself is not read here.
 */
#include "fileerrors.h"

#include <cerrno>

#include <QDir>

namespace office {

QString fileErrorCause(int errnum)
{
    switch (errnum) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("磁盘空间不足");
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件夹不存在");
    case EISDIR:
        return QStringLiteral("已有同名的文件夹");
    case ENAMETOOLONG:
        return QStringLiteral("文件名过长");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件过多");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被其他程序使用");
    // A failure that left no error number still gets a readable cause.
    case 0:
        return QStringLiteral("写入未能完成");
    }
    return QStringLiteral("系统错误 %1").arg(errnum);
}

QString writeErrorText(const QString &path, int errnum)
{
    // Both texts go into one arg() call, so a "%2" within the path stays as it is.
    return QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), fileErrorCause(errnum));
}

} // namespace office
