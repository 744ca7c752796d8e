/*
 * Reads the DDS domain from the environment and checks the naming options before they are used;
 * each function reports the first problem through the optional error string.
 */
#include "ros2_options.h"

#include <cstdlib>

#include "ros2/message_definitions.h"

namespace ros2 {

// The largest domain DDS can map to UDP ports.
constexpr unsigned long MAX_DOMAIN = 232;

bool domainFromEnvironment(std::uint32_t& domain, std::string* error) {
    const char* text = std::getenv("ROS_DOMAIN_ID");
    // Set before any return, so the caller has 0 after a failure too.
    domain = 0;
    if (!text || !*text) return true;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    // Text after the digits, as in "12a", leaves end short of the terminator. The sign needs its
    // own test because strtoul accepts "-0" as 0; a number too large comes back as the maximum and
    // fails the range test.
    if (*end != '\0' || *text == '-' || v > MAX_DOMAIN) {
        if (error) *error = std::string("ROS_DOMAIN_ID=") + text + ": not a domain from 0 to 232";
        return false;
    }
    domain = static_cast<std::uint32_t>(v);
    return true;
}

bool validate(const Ros2Options& options, std::string* error) {
    if (!ros2msg::validNamespace(options.ns)) {
        if (error) *error = "namespace " + options.ns + ": only letters, digits and '_' in names separated by '/'";
        return false;
    }
    if (!ros2msg::validFrameId(options.message.frameId)) {
        if (error) *error = "frame id \"" + options.message.frameId + "\": empty or with spaces";
        return false;
    }
    return true;
}

}  // namespace ros2
