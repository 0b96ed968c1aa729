#pragma once
// Bars of levels in dB, one per channel, on a scale with labelled divisions.
#include <QColor>
#include <QList>
#include <QWidget>

namespace Qivx::Zel2::Profiler {

class LevelMeter : public QWidget {
    Q_OBJECT

public:
    explicit LevelMeter(QWidget* parent = nullptr);

    void setLevels(const QList<double>& levels);
    const QList<double>& levels() const { return levels_; }
    int channelCount() const { return channelCount_; }
    void setChannelCount(int count);
    void setRange(double bottom, double top);
    double rangeBottom() const { return bottom_; }
    double rangeTop() const { return top_; }
    void setDivisionCount(int count);
    int divisionCount() const { return divisions_; }
    void setMargins(int left, int top, int right, int bottom);
    void setHeaderVisible(bool visible);
    void setLabelDecimals(int decimals);
    void setTextColor(const QColor& color);
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> levels_;
    int channelCount_ = 2;
    double bottom_ = -48.0;
    double top_ = 0.0;
    int divisions_ = 6;
    int left_ = 4, topMargin_ = 4, right_ = 4, bottomMargin_ = 4;
    bool headerVisible_ = true;
    int decimals_ = 1;
    QColor text_ = Qt::white;
    QColor background_ = Qt::black;
};

} // namespace Qivx::Zel2::Profiler
