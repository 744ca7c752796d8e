#include "live_views.h"

#include "app/plot_choice.h"
#include "session/live_feed.h"
#include "session/live_items.h"
#include "views/euler_angles.h"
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

// Every measurement keeps its own history, so every sample goes to the plot,
// shown or not, with the time it arrived (or was recorded) at.
void LiveViews::show(const std::vector<LiveSample>& batch) {
    for (const LiveSample& sample : batch) {
        const DecodedFrame& frame = sample.frame;
        const double seconds = double(sample.timeNs) * 1e-9;
        if (const float* q = itemValues(frame, LiveItem::Quaternion)) {
            choice->noteSeen(Measurement::Angles);
            if (q[0] != 0.0f || q[1] != 0.0f || q[2] != 0.0f || q[3] != 0.0f) {
                const RpyDegrees a = rpyFromQuaternion(q[0], q[1], q[2], q[3]);
                plot->addSample(Measurement::Angles, seconds, a.roll, a.pitch, a.yaw);
            }
            pose->setQuaternion(q[0], q[1], q[2], q[3]);
        }
        for (const Plotted& p : PLOTTED) {
            const float* v = itemValues(frame, p.item);
            if (!v) continue;
            choice->noteSeen(p.measurement);
            if (itemValueCount(p.item) >= 3)
                plot->addSample(p.measurement, seconds, v[0], v[1], v[2]);
            else
                plot->addSample(p.measurement, seconds, v[0], 0.0f, 0.0f);
        }
    }
}
