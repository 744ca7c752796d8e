#pragma once
// Which stretch of time the plot shows. Live, the chosen window ends at the newest
// sample; paused, the stretch stays where it was while samples keep coming, and
// can be zoomed and panned within what is held. Times are the samples' seconds.

class PlotTimeSpan {
public:
    static constexpr double kShortestSpan = 0.05;

    // The live window's length; while paused, the shown stretch takes it too.
    void setWindow(double seconds);
    double window() const { return window_; }

    bool paused() const { return paused_; }
    // Freezes the stretch that ends at `newest`.
    void pause(double newest);
    void resume() { paused_ = false; }

    // The stretch shown, given the newest sample held.
    double right(double newest) const { return paused_ ? right_ : newest; }
    double span() const { return paused_ ? span_ : window_; }
    // Where the time axis counts from: the newest sample, or the one at the pause.
    double reference(double newest) const { return paused_ ? reference_ : newest; }

    // Paused only. `anchor` keeps its place on the screen; factor < 1 zooms in.
    void zoom(double factor, double anchor, double oldest, double newest);
    // Moves the stretch later by `seconds` (earlier when negative).
    void pan(double seconds, double oldest, double newest);

private:
    void keepWithin(double oldest, double newest);

    double window_ = 10.0;
    bool paused_ = false;
    double right_ = 0.0;
    double span_ = 10.0;
    double reference_ = 0.0;
};
