/*
 * Links driver and feed both ways while the object lives: the driver pushes frames and bytes
 * through its taps, and the feed pulls the drop count and line speed through two callbacks. The
 * constructor installs all four and the destructor clears them, so the feed must outlive this
 * object.
 */
#include "driver_feed.h"

#include "driver/imu_driver.h"
#include "session/live_feed.h"
#include "session/live_items.h"

// Frames reach the feed untranslated, so renumbering either side has to stop the build instead of
// mislabelling data.
static_assert(int(LiveItem::AngularRates) == imu::ID_ANGULAR_RATES &&
                  int(LiveItem::LinearAccelerations) == imu::ID_LINEAR_ACCELERATIONS &&
                  int(LiveItem::Quaternion) == imu::ID_QUATERNION && int(LiveItem::Pressure) == imu::ID_PRESSURE &&
                  int(LiveItem::Covariance) == imu::ID_COVARIANCE &&
                  int(LiveItem::EulerAngles) == imu::ID_EULER_ANGLES &&
                  int(LiveItem::MagneticField) == imu::ID_MAGNETIC_FIELD &&
                  int(LiveItem::RawMagneticField) == imu::ID_MAGNETIC_FIELD_RAW,
              "the feed's item names are the driver's identifiers");
// The same tie for the bits of an output mask.
static_assert(OutputBit::ANGULAR_RATES == imu::OUT_ANGULAR_RATES &&
                  OutputBit::LINEAR_ACCELERATIONS == imu::OUT_LINEAR_ACCELERATIONS &&
                  OutputBit::QUATERNION == imu::OUT_QUATERNION && OutputBit::PRESSURE == imu::OUT_PRESSURE &&
                  OutputBit::COVARIANCE == imu::OUT_COVARIANCE && OutputBit::EULER_ANGLES == imu::OUT_EULER_ANGLES &&
                  OutputBit::MAGNETIC_FIELD == imu::OUT_MAGNETIC_FIELD && OutputBit::SYNC == imu::OUT_SYNC &&
                  OutputBit::MAGNETIC_FIELD_RAW == imu::OUT_MAGNETIC_FIELD_RAW,
              "the feed's output bits are the driver's");

DriverFeed::DriverFeed(boost::shared_ptr<imu> d, LiveFeed& f) : driver(std::move(d)), feed(f) {
    // The sources hold the driver: counts() may run one just after this is gone.
    boost::shared_ptr<imu> source = driver;
    feed.setDroppedSource([source] { return source->linkStats().dropped; });
    feed.setLineBaudSource([source] { return source->getLineBaudRate(); });
    // Unlike the sources, these lambdas capture this and share no ownership, so they must be gone
    // before the members are.
    driver->setRecordingTaps([this](const DecodedFrame& frame) { feed.push(frame); },
                             [this](const unsigned char* bytes, std::size_t n) { feed.pushBytes(bytes, n); });
}

DriverFeed::~DriverFeed() {
    driver->setRecordingTaps({}, {});
    // Replacing the sources also lets go of the driver pointers their lambdas hold.
    feed.setDroppedSource({});
    feed.setLineBaudSource({});
}
