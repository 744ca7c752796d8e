// The messages' CDR of our own (for MCAP) against the bytes Cyclone DDS puts on
// the wire for the same message of the generated types, both ways; and the
// conversion of a sample to messages and back.

#include <QtTest>

#include <dds/dds.h>
#include <dds/ddsi/ddsi_serdata.h>

#include <string>
#include <vector>

#include "ros2/cdr.h"
#include "ros2/imu_messages.h"
#include "ros2/message_definitions.h"
#include "ros2_messages.h"
#include "ros2_support.h"

namespace {

// What a DDS reader of the topic receives for `sample`, serialized (with the
// four-byte encapsulation header).
std::string wireBytes(const dds_topic_descriptor_t* type, const char* topicName, const void* sample) {
    // ROS_DOMAIN_ID picks the domain; toUInt gives 0 when the variable is unset or not a number.
    const dds_entity_t participant = dds_create_participant(qgetenv("ROS_DOMAIN_ID").toUInt(), nullptr, nullptr);
    const dds_entity_t topic = dds_create_topic(participant, type, topicName, nullptr, nullptr);
    dds_qos_t* qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    // Reader and writer share one QoS object, so their requests are compatible and they match. The
    // reader has to exist before the write: under the default volatile durability, a reader
    // created later would not be given a sample already written.
    const dds_entity_t reader = dds_create_reader(participant, topic, qos, nullptr);
    const dds_entity_t writer = dds_create_writer(participant, topic, qos, nullptr);
    dds_delete_qos(qos);
    std::string bytes;
    if (dds_write(writer, sample) == DDS_RETCODE_OK) {
        ddsi_serdata* data = nullptr;
        dds_sample_info_t info;
        // Polls up to 500 times with 10 ms between tries, about five seconds in all. If the write
        // fails or nothing arrives, the returned string stays empty, which the callers see as a
        // failed check.
        for (int i = 0; i < 500 && bytes.empty(); ++i) {
            // Unlike dds_take, this hands over the sample still serialized, as a counted
            // reference. The bytes are copied out first, and then the reference has to be given
            // back with ddsi_serdata_unref.
            if (dds_takecdr(reader, &data, 1, &info, DDS_ANY_STATE) == 1) {
                bytes.resize(ddsi_serdata_size(data));
                ddsi_serdata_to_ser(data, 0, bytes.size(), bytes.data());
                ddsi_serdata_unref(data);
            } else {
                dds_sleepfor(DDS_MSECS(10));
            }
        }
    }
    // Deleting the participant also deletes the topic, reader and writer made under it, so each
    // call starts afresh.
    dds_delete(participant);
    return bytes;
}

// Hex text lets a failed QCOMPARE show which bytes differ; raw CDR is mostly unprintable.
QByteArray hex(const std::string& s) { return QByteArray::fromStdString(s).toHex(' '); }

}  // namespace

class Ros2MessagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ros2test::useOwnDomain(); }

    void cdr_theBytesOfDds_data() {
        // The id's length decides the padding before the first double, which CDR aligns to 8 bytes
        // counted from after the encapsulation header. Stamp and string length take 12 bytes.
        // "imu_link" then ends at 21 and needs 3 bytes of padding to 24, "base_im" ends at 20 and
        // needs 4, and the empty id, a lone NUL, ends at 13 and needs 3 to reach 16.
        QTest::addColumn<QString>("frameId");
        QTest::newRow("imu_link") << QStringLiteral("imu_link");  // 9 bytes with its NUL: padding follows
        QTest::newRow("an id of 8 bytes with its NUL") << QStringLiteral("base_im");
        QTest::newRow("empty") << QString();
    }

    void cdr_theBytesOfDds() {
        QFETCH(QString, frameId);
        const std::string id = frameId.toStdString();
        ros2msg::Imu imu;
        imu.header = {{1767225600, 123456789}, id};
        imu.orientation = {0.1, -0.2, 0.3, 0.9};
        // Elements of the orientation and acceleration covariances differ from one another, so a
        // swapped or shifted one changes the bytes. In the angular velocity covariance, elements 1
        // to 8 come out as -1.0 * 0, which is negative zero: its sign bit has to survive as well.
        for (int i = 0; i < 9; ++i) {
            imu.orientationCovariance[std::size_t(i)] = 0.01 * i;
            imu.angularVelocityCovariance[std::size_t(i)] = -1.0 * (i == 0);
            imu.linearAccelerationCovariance[std::size_t(i)] = 1e-3 * i;
        }
        imu.angularVelocity = {1.5, -2.5, 3.25};
        imu.linearAcceleration = {0.0, 9.80665, -1e-9};

        sensor_msgs_msg_dds__Imu_ d{};
        d.header.stamp.sec = imu.header.stamp.sec;
        d.header.stamp.nanosec = imu.header.stamp.nanosec;
        // The DDS struct borrows the buffer of id, and f.header and p.header below copy the same
        // pointer. So id must outlive the three wireBytes calls, and these structs must not go to
        // a DDS function that frees their strings.
        d.header.frame_id = const_cast<char*>(id.c_str());
        d.orientation = {imu.orientation.x, imu.orientation.y, imu.orientation.z, imu.orientation.w};
        for (int i = 0; i < 9; ++i) {
            d.orientation_covariance[i] = imu.orientationCovariance[std::size_t(i)];
            d.angular_velocity_covariance[i] = imu.angularVelocityCovariance[std::size_t(i)];
            d.linear_acceleration_covariance[i] = imu.linearAccelerationCovariance[std::size_t(i)];
        }
        d.angular_velocity = {imu.angularVelocity.x, imu.angularVelocity.y, imu.angularVelocity.z};
        d.linear_acceleration = {imu.linearAcceleration.x, imu.linearAcceleration.y, imu.linearAcceleration.z};
        const std::string wire = wireBytes(&sensor_msgs_msg_dds__Imu__desc, "rt/cdr_test/imu", &d);
        QVERIFY(!wire.empty());
        std::string ours;
        ros2msg::serialize(imu, ours);
        QCOMPARE(hex(ours), hex(wire));
        ros2msg::Imu back;
        // Reads the bytes DDS made, not our own, so a mistake shared by serialize and deserialize
        // cannot cancel out here.
        QVERIFY(ros2msg::deserialize(reinterpret_cast<const unsigned char*>(wire.data()), wire.size(), back));
        QCOMPARE(back.header.frameId, id);
        QCOMPARE(back.linearAcceleration.y, 9.80665);
        QCOMPARE(back.orientationCovariance, imu.orientationCovariance);

        ros2msg::MagneticField field;
        field.header = imu.header;
        field.magneticField = {2e-5, -3e-5, 4.5e-5};
        // The covariance is left zeroed here and at its default in our message, so the byte
        // comparison also requires that default to be zeros.
        sensor_msgs_msg_dds__MagneticField_ f{};
        f.header = d.header;
        f.magnetic_field = {field.magneticField.x, field.magneticField.y, field.magneticField.z};
        const std::string fieldWire = wireBytes(&sensor_msgs_msg_dds__MagneticField__desc, "rt/cdr_test/mag", &f);
        // The string still holds the previous message. The comparison passes only if serialize
        // replaces the contents instead of appending to them.
        ros2msg::serialize(field, ours);
        QCOMPARE(hex(ours), hex(fieldWire));

        ros2msg::FluidPressure pressure;
        pressure.header = imu.header;
        pressure.fluidPressure = 101325.0;
        sensor_msgs_msg_dds__FluidPressure_ p{};
        p.header = d.header;
        p.fluid_pressure = pressure.fluidPressure;
        const std::string pressureWire = wireBytes(&sensor_msgs_msg_dds__FluidPressure__desc, "rt/cdr_test/pressure", &p);
        ros2msg::serialize(pressure, ours);
        QCOMPARE(hex(ours), hex(pressureWire));
    }

    void deserialize_refusesWhatIsCutShort() {
        ros2msg::Imu imu;
        imu.header.frameId = "imu_link";
        std::string bytes;
        ros2msg::serialize(imu, bytes);
        ros2msg::Imu back;
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        // The whole message has to be accepted first; otherwise the refusals below would prove
        // nothing about the cut.
        QVERIFY(ros2msg::deserialize(data, bytes.size(), back));
        // The cuts fall at different places: nothing at all, inside the four-byte encapsulation
        // header, inside the string's length word (4 bytes of header and 8 of stamp put it at 12
        // to 15), and one byte short of the last double.
        for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(14), bytes.size() - 1})
            QVERIFY2(!ros2msg::deserialize(data, cut, back), qPrintable(QString::number(cut)));
        std::string bigEndian = bytes;
        // Only the byte order named in the header changes; the body stays little-endian. The
        // refusal must therefore come from reading the header.
        bigEndian[1] = 0;  // CDR_BE
        QVERIFY(!ros2msg::deserialize(reinterpret_cast<const unsigned char*>(bigEndian.data()), bigEndian.size(), back));
    }

    // Covariance element 0 at -1 for a field the device did not send, zeros
    // for "unknown"; the covariance output on the orientation's diagonal.
    void sample_toMessages_data() {
        QTest::addColumn<std::uint32_t>("items");
        QTest::addColumn<double>("orientation0");
        QTest::addColumn<double>("rates0");
        QTest::addColumn<double>("accelerations0");
        // The masks set one bit per item: 0x5F is bits 0 to 4 and 6, 0x04 is bit 2 and 0x01 is bit
        // 0. The expected 0.25 in the first row is the covariance x that the test puts in
        // values[11].
        QTest::newRow("everything") << 0x5Fu << 0.25 << 0.0 << 0.0;
        QTest::newRow("quaternion without covariance") << 0x04u << 0.0 << -1.0 << -1.0;
        QTest::newRow("rates only") << 0x01u << -1.0 << 0.0 << -1.0;
    }

    void sample_toMessages() {
        QFETCH(std::uint32_t, items);
        QFETCH(double, orientation0);
        QFETCH(double, rates0);
        QFETCH(double, accelerations0);
        DecodedFrame f;
        f.items = items;
        // Multiples of 0.25 are exact in a float and each index gets its own value, so a field
        // read from the wrong index shows. For example, values[9] is 2.5 and values[10] is 2.75,
        // which makes the expected pressure 275. Element 11 is overwritten after the loop.
        for (int i = 0; i < DecodedFrame::VALUE_COUNT; ++i) f.values[i] = 0.25f * float(i + 1);
        f.values[11] = 0.25f;  // covariance x
        ros2msg::SampleMessages m;
        ros2msg::fromSample(1767225600123456789LL, f, {}, m);
        QVERIFY(m.hasImu);
        // The one nanosecond count splits into whole seconds and a remainder: 1767225600123456789
        // gives 1767225600 s and 123456789 ns.
        QCOMPARE(m.imu.header.stamp.sec, 1767225600);
        QCOMPARE(m.imu.header.stamp.nanosec, 123456789u);
        QCOMPARE(m.imu.header.frameId, std::string("imu_link"));
        QCOMPARE(m.imu.orientationCovariance[0], orientation0);
        QCOMPARE(m.imu.angularVelocityCovariance[0], rates0);
        QCOMPARE(m.imu.linearAccelerationCovariance[0], accelerations0);
        // A message's presence flag has to follow its item's bit, so the later value checks are
        // made just where the item was sent.
        QCOMPARE(m.hasFluidPressure, f.has(3));
        QCOMPARE(m.hasMagneticField, f.has(6));
        if (f.has(3)) QCOMPARE(m.fluidPressure.fluidPressure, double(f.values[10]) * 100.0);
        if (f.has(6)) QCOMPARE(m.magneticField.magneticField.x, double(f.values[17]) * 50e-6);
        if (f.has(2)) QCOMPARE(m.imu.orientation.w, double(f.values[9]));
    }

    void names_asRos2KnowsThem() {
        QCOMPARE(ros2msg::ddsTopic("", ros2msg::Kind::Imu), std::string("rt/imu/data"));
        // Slashes at either end of the namespace are dropped, and the DDS name is the ROS name
        // with "rt" in front.
        QCOMPARE(ros2msg::ddsTopic("/robot1/", ros2msg::Kind::MagneticField), std::string("rt/robot1/imu/mag"));
        QCOMPARE(ros2msg::rosTopic("a/b", ros2msg::Kind::FluidPressure), std::string("/a/b/imu/pressure"));
        QCOMPARE(std::string(sensor_msgs_msg_dds__Imu__desc.m_typename), std::string(ros2msg::messageType(ros2msg::Kind::Imu).ddsName));
        QCOMPARE(std::string(sensor_msgs_msg_dds__FluidPressure__desc.m_typename), std::string("sensor_msgs::msg::dds_::FluidPressure_"));
        // Refused in turn for a leading digit, an empty segment between two slashes, a space and a
        // hyphen. The empty namespace is valid, as are outer slashes.
        for (const char* bad : {"1robot", "a//b", "a b", "ro-bot"}) QVERIFY2(!ros2msg::validNamespace(bad), bad);
        for (const char* good : {"", "robot_1", "/a/b2/"}) QVERIFY2(ros2msg::validNamespace(good), good);
    }
};

QTEST_GUILESS_MAIN(Ros2MessagesTest)
#include "tst_ros2_messages.moc"
