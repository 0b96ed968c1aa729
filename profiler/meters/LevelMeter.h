#pragma once
// Vertical bars of levels, one per channel, over grid lines, with optional
// scale labels and a hotter gradient for the part of a bar above a threshold.
#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QWidget>

class QPaintEvent;
class QResizeEvent;

class LevelMeter : public QWidget {
    Q_OBJECT

public:
    explicit LevelMeter(QWidget* parent = nullptr);

    void SetLevels(const QList<double>& levels);
    const QList<double>& Levels() const { return levels_; }
    void Reset();
    int ChannelCount() const { return channelCount_; }
    void SetChannelCount(int count) { channelCount_ = count; }
    void SetBarSpacing(int spacing) { barSpacing_ = spacing; }
    void SetRange(double minimum, double maximum);
    double RangeMinimum() const { return minimum_; }
    double RangeMaximum() const { return maximum_; }
    void SetDivisionCount(int count) { divisions_ = count; }
    int DivisionCount() const { return divisions_; }
    void SetScaleVisible(bool visible) { scaleVisible_ = visible; }
    void SetPrecision(int precision) { precision_ = precision; }
    void SetMargins(const QMargins& margins);
    QMargins Margins() const { return QMargins(left_, top_, right_, bottom_); }
    void SetBackgroundColor(const QColor& color) { background_ = color; }
    void SetMeterBackgroundColor(const QColor& color) { meterBackground_ = color; }
    void SetBarBottomColor(const QColor& color) { barBottom_ = color; }
    void SetBarTopColor(const QColor& color) { barTop_ = color; }
    void SetTextColor(const QColor& color) { text_ = color; }

    // Where paintEvent puts the scale: label texts from the top down and the
    // y of each grid line (both empty while there is no meter area).
    QStringList ScaleLabels() const;
    QList<int> GridLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<double> levels_;
    double maximum_ = 0.0;
    double minimum_ = -48.0;
    bool scaleVisible_ = true;
    int precision_ = 0;
    QFont scaleFont_;
    int lineHeight_ = 0;
    QColor text_ = Qt::black;
    QColor background_ = Qt::transparent;
    QColor meterBackground_ = QColor(22, 22, 22);
    QColor barBottom_ = QColor(46, 139, 87);
    QColor barTop_ = QColor(173, 255, 47);
    QColor grid_ = QColor(80, 120, 120);
    int left_ = 0, top_ = 24, right_ = 12, bottom_ = 5;
    int channelCount_ = 2;
    int barSpacing_ = 2;
    bool thresholdEmphasis_ = true;
    double threshold_ = -3.0;
    QColor thresholdLow_ = QColor(255, 69, 0);
    QColor thresholdHigh_ = Qt::red;
    int divisions_ = 16;
};
