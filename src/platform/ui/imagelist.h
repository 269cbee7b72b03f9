#pragma once

// An image list: icons addressed by index. The standard list is drawn in code; its pictures
// are command images (new, edit, delete, refresh, find, close, print, export, verify, ...).

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>

namespace ui {

class ImageList : public QObject
{
    Q_OBJECT
public:
    explicit ImageList(QSize size = QSize(16, 16), QObject *parent = nullptr);

    // The shared list of command images (at least 32 entries), for the application's life.
    static ImageList *standard();

    int Count() const { return int(m_icons.size()); }
    QSize Size() const { return m_size; }
    int Add(const QIcon &icon);
    QIcon Icon(int index) const;     // a null icon outside 0..Count-1

private:
    QSize m_size;
    QList<QIcon> m_icons;
};

} // namespace ui
