#pragma once

// A vertical splitter bar between a left-aligned control and the client area: dragging it
// changes the width of the control on its left.

#include <QPointer>
#include <QWidget>

class TSplitter final : public QWidget
{
    Q_OBJECT
public:
    TSplitter(QWidget *resized, QWidget *parent);

    static constexpr int kMinSize = 30;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> m_resized;
    int m_pressX = -1;
    int m_startWidth = 0;
};
