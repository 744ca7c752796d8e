#pragma once
// The one place where the live stream reaches the plot and the pose view: each
// batch the window drains from the feed, in order. Every quaternion turns the
// pose view and adds to the plot's angles; every other measurement's samples go
// to its own history in the plot. The selector hears what arrived.
//
// GUI thread only.

#include <vector>

struct LiveSample;
class PlotChoice;
class PoseGLWidget;
class RpyPlotter;

class LiveViews {
public:
    LiveViews(RpyPlotter* plot, PlotChoice* choice, PoseGLWidget* pose);

    void show(const std::vector<LiveSample>& batch);

private:
    RpyPlotter* plot;
    PlotChoice* choice;
    PoseGLWidget* pose;
};
