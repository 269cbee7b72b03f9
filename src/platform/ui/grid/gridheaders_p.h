#pragma once

#include <QHeaderView>

namespace ui {

class TDBGridEh;

// Column titles: the caption, and an up or down sort marker at the right when a column has one.
class TitleHeader final : public QHeaderView
{
    Q_OBJECT
public:
    explicit TitleHeader(TDBGridEh *grid);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    TDBGridEh *m_grid;
};

// The indicator column: an arrow at the current record.
class IndicatorHeader final : public QHeaderView
{
    Q_OBJECT
public:
    explicit IndicatorHeader(TDBGridEh *grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    TDBGridEh *m_grid;
};

} // namespace ui
