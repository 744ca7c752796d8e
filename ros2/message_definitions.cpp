/*
 * Holds the names and definition texts of the message kinds, and builds and checks the topic names
 * made from them. messageType() is the table that the topic functions draw on: rosTopic() puts the
 * cleaned namespace before its topic, and ddsTopic() puts the DDS prefix before that.
 * messageDefinition() joins the text constants into one schema.
 */
#include "message_definitions.h"

#include <cctype>

namespace ros2msg {

namespace {

const char* SEPARATOR = "================================================================================\n";

const char* HEADER =
    "# Standard metadata for higher-level stamped data types.\n"
    "builtin_interfaces/Time stamp\n"
    "string frame_id\n";
const char* TIME =
    "int32 sec\n"
    "uint32 nanosec\n";
const char* QUATERNION =
    "float64 x 0\n"
    "float64 y 0\n"
    "float64 z 0\n"
    "float64 w 1\n";
const char* VECTOR3 =
    "float64 x\n"
    "float64 y\n"
    "float64 z\n";

// Readers decode the bytes by this text, so the fields must stay in the order in which serialize()
// writes them.
const char* IMU =
    "# This is a message to hold data from an IMU (Inertial Measurement Unit)\n"
    "std_msgs/Header header\n"
    "\n"
    "geometry_msgs/Quaternion orientation\n"
    "float64[9] orientation_covariance # Row major about x, y, z axes\n"
    "\n"
    "geometry_msgs/Vector3 angular_velocity\n"
    "float64[9] angular_velocity_covariance # Row major about x, y, z axes\n"
    "\n"
    "geometry_msgs/Vector3 linear_acceleration\n"
    "float64[9] linear_acceleration_covariance # Row major x, y z\n";
const char* MAGNETIC_FIELD =
    "# Measurement of the Magnetic Field vector at a specific location.\n"
    "std_msgs/Header header\n"
    "\n"
    "geometry_msgs/Vector3 magnetic_field # x, y, and z components of the field vector in Tesla\n"
    "float64[9] magnetic_field_covariance # Row major about x, y, z axes; 0 is interpreted as variance unknown\n";
const char* FLUID_PRESSURE =
    "# Single pressure reading.\n"
    "std_msgs/Header header\n"
    "\n"
    "float64 fluid_pressure # Absolute pressure reading in Pascals.\n"
    "float64 variance # 0 is interpreted as variance unknown\n";

// The definitions end in a newline already, so the one added here leaves an empty line before the
// separator.
void addUsed(std::string& text, const char* name, const char* definition) {
    text += '\n';
    text += SEPARATOR;
    text += "MSG: ";
    text += name;
    text += '\n';
    text += definition;
}

// Strips slashes at both ends only: "/robot/" gives "robot", "/" gives an empty string, and inner
// slashes stay.
std::string trimmed(const std::string& ns) {
    std::size_t b = 0, e = ns.size();
    while (b < e && ns[b] == '/') ++b;
    while (e > b && ns[e - 1] == '/') --e;
    return ns.substr(b, e - b);
}

}  // namespace

// Indexed by the enum's value, so the rows must stay in the order of Kind. The table is static, so
// the reference stays valid.
const MessageType& messageType(Kind kind) {
    static const MessageType types[] = {
        {Kind::Imu, "sensor_msgs/msg/Imu", "sensor_msgs::msg::dds_::Imu_", "imu/data"},
        {Kind::MagneticField, "sensor_msgs/msg/MagneticField", "sensor_msgs::msg::dds_::MagneticField_", "imu/mag"},
        {Kind::FluidPressure, "sensor_msgs/msg/FluidPressure", "sensor_msgs::msg::dds_::FluidPressure_",
         "imu/pressure"},
    };
    return types[static_cast<int>(kind)];
}

std::string messageDefinition(Kind kind) {
    std::string text = kind == Kind::Imu ? IMU : kind == Kind::MagneticField ? MAGNETIC_FIELD : FLUID_PRESSURE;
    addUsed(text, "std_msgs/Header", HEADER);
    // Time is listed because Header uses it: types used indirectly need their definition too.
    addUsed(text, "builtin_interfaces/Time", TIME);
    if (kind == Kind::Imu) addUsed(text, "geometry_msgs/Quaternion", QUATERNION);
    if (kind != Kind::FluidPressure) addUsed(text, "geometry_msgs/Vector3", VECTOR3);
    return text;
}

// "robot" and "/robot/" both give "/robot/imu/data" for Imu; an empty namespace gives "/imu/data",
// without a doubled slash.
std::string rosTopic(const std::string& ns, Kind kind) {
    const std::string n = trimmed(ns);
    return "/" + (n.empty() ? std::string() : n + "/") + messageType(kind).topic;
}

std::string ddsTopic(const std::string& ns, Kind kind) { return "rt" + rosTopic(ns, kind); }

std::string siblingDdsTopic(const std::string& imuDdsTopic, Kind kind) {
    if (kind == Kind::Imu) return imuDdsTopic;
    const std::size_t slash = imuDdsTopic.rfind('/');
    // The stem keeps its slash. A name without one has an empty stem, so the result is just "mag"
    // or "pressure". These repeat the last names in the messageType() table and must change with
    // them.
    const std::string stem = slash == std::string::npos ? std::string() : imuDdsTopic.substr(0, slash + 1);
    return stem + (kind == Kind::MagneticField ? "mag" : "pressure");
}

std::string rosNameOfDdsTopic(const std::string& ddsName) {
    // Fewer than four characters cannot hold a name after "rt/". Cutting two characters, not
    // three, keeps the slash that starts the ROS name.
    if (ddsName.size() < 4 || ddsName.compare(0, 3, "rt/") != 0) return {};
    return ddsName.substr(2);
}

// Slashes at the ends are ignored and an empty namespace is valid. tokenStart is true where a name
// must begin: "a//b" fails at the second slash, "a/1b" at the digit.
bool validNamespace(const std::string& ns) {
    const std::string n = trimmed(ns);
    bool tokenStart = true;
    for (char c : n) {
        // The character functions are undefined for negative values, which a plain char may hold
        // for non-ASCII bytes.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/') {
            if (tokenStart) return false;  // empty token
            tokenStart = true;
            continue;
        }
        if (!(std::isalnum(u) || c == '_') || (tokenStart && std::isdigit(u))) return false;
        tokenStart = false;
    }
    return n.empty() || !tokenStart;
}

// Control characters are refused as well as whitespace.
bool validFrameId(const std::string& id) {
    if (id.empty()) return false;
    for (char c : id)
        if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace ros2msg
