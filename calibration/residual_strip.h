#pragma once
// A small histogram of every sample's residual |corrected| - 1, kept samples and
// rejected ones stacked in their own colours, so a user sees at a glance whether
// the corrected field lies on the sphere and what was thrown away. GUI thread only.

#include <QWidget>

#include <vector>

class ResidualStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int BINS = 41;
    static constexpr float RANGE = 0.1f;  // residuals beyond +-10 % fall in the end bins

    explicit ResidualStrip(QWidget* parent = nullptr);

    // residual and rejected per sample (rejected may be shorter: the rest kept).
    void setResiduals(const std::vector<float>& residual, const std::vector<bool>& rejected);
    void clear();

    // The bin of a residual; -1 for NaN.
    static int binOf(float residual);
    // The texts under the strip's two ends, in the current language.
    static QString lowerEndLabel();
    static QString upperEndLabel();
    const std::vector<int>& keptCounts() const { return kept_; }
    const std::vector<int>& rejectedCounts() const { return rejected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static int rangePercent();
    void updateToolTip();

    std::vector<int> kept_;
    std::vector<int> rejected_;
};
