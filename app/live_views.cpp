#include "live_views.h"

#include "app/plot_choice.h"
#include "session/live_feed.h"
#include "session/live_items.h"
#include "views/pose_gl_widget.h"
#include "views/rpy_plotter.h"

namespace {

using Measurement = RpyPlotter::Measurement;

// The measurements the plot can show besides the angles, and the item of each.
struct Plotted {
    Measurement measurement;
    LiveItem item;
};
constexpr Plotted PLOTTED[] = {
    {Measurement::AngularRate, LiveItem::AngularRates},
    {Measurement::LinearAcceleration, LiveItem::LinearAccelerations},
    {Measurement::MagneticField, LiveItem::MagneticField},
    {Measurement::RawMagneticField, LiveItem::RawMagneticField},
    {Measurement::Pressure, LiveItem::Pressure},
};

}  // namespace

LiveViews::LiveViews(RpyPlotter* p, PlotChoice* c, PoseGLWidget* w) : plot(p), choice(c), pose(w) {}

void LiveViews::show(const std::vector<LiveSample>& batch) {
    const Measurement shown = choice->shown();
    for (const LiveSample& sample : batch) {
        const DecodedFrame& frame = sample.frame;
        if (const float* q = itemValues(frame, LiveItem::Quaternion)) {
            choice->noteSeen(Measurement::Angles);
            if (shown == Measurement::Angles) plot->addQuaternion(q[0], q[1], q[2], q[3]);
            pose->setQuaternion(q[0], q[1], q[2], q[3]);
        }
        for (const Plotted& p : PLOTTED) {
            const float* v = itemValues(frame, p.item);
            if (!v) continue;
            choice->noteSeen(p.measurement);
            if (shown != p.measurement) continue;
            if (itemValueCount(p.item) >= 3)
                plot->addValues(int(p.measurement), v[0], v[1], v[2]);
            else
                plot->addValues(int(p.measurement), v[0], 0.0f, 0.0f);
        }
    }
}
