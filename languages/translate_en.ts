<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IMU Configuration Interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>© %1 Veyra Robotics. All rights reserved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Veyra Robotics - Motion sensing for robots</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Website: &lt;a href=&quot;https://www.example.com&quot;&gt;www.example.com&lt;/a&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email: &lt;a href=&quot;mailto:info@example.com&quot;&gt;info@example.com&lt;/a&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phone: &lt;a href=&quot;tel:+15555550123&quot;&gt;+1 555 555 0123&lt;/a&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Addresses:
Head Office: 100 Example Street, Suite 200, Springfield, USA
Research Centre: 42 Sample Avenue, Technopark Block B, Ankara, Türkiye</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL renderer: unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL renderer: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL renderer: %1 — software, the 3D view draws at most %2 frames a second</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceInfoDialog</name>
    <message>
        <source>Device Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud Rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial No (S/N)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Received from device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data rate: %1 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Outputs: 0x%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device is not answering.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HelpDialog</name>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IMU Configuration Interface - User Guide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;h3&gt;Getting Started&lt;/h3&gt;&lt;p&gt;&lt;b&gt;1. Scanning for Devices&lt;/b&gt;&lt;br/&gt;Go to &lt;i&gt;Connection → Scan for Devices&lt;/i&gt; to search for available IMU devices on USB serial ports.&lt;/p&gt;&lt;p&gt;&lt;b&gt;2. Connecting to a Device&lt;/b&gt;&lt;br/&gt;After scanning, go to &lt;i&gt;Connection → Connect&lt;/i&gt; and select your device from the list. The application detects the correct baud rate automatically.&lt;/p&gt;&lt;p&gt;&lt;b&gt;3. Viewing Device Data&lt;/b&gt;&lt;br/&gt;Once connected, real-time sensor data is displayed in the main window:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;Quaternion (unitless):&lt;/b&gt; Orientation in quaternion format (x, y, z, w)&lt;/li&gt;&lt;li&gt;&lt;b&gt;Euler Angles (°):&lt;/b&gt; Roll, pitch, and yaw angles in degrees&lt;/li&gt;&lt;li&gt;&lt;b&gt;Covariance (rad²):&lt;/b&gt; Orientation uncertainty&lt;/li&gt;&lt;li&gt;&lt;b&gt;Magnetic Field (unitless):&lt;/b&gt; Calibrated magnetometer readings&lt;/li&gt;&lt;li&gt;&lt;b&gt;Linear Acceleration (m/s²):&lt;/b&gt; Acceleration without gravity&lt;/li&gt;&lt;li&gt;&lt;b&gt;Angular Rate (rad/s):&lt;/b&gt; Rotational velocity&lt;/li&gt;&lt;li&gt;&lt;b&gt;Pressure (hPa):&lt;/b&gt; Barometric pressure reading&lt;/li&gt;&lt;/ul&gt;&lt;h3&gt;Configuration&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Device Settings&lt;/b&gt;&lt;br/&gt;Go to &lt;i&gt;Settings → Open Settings&lt;/i&gt; to access:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;Serial Port Settings:&lt;/b&gt; Baud rate; the line is always 8N1 (8 data bits, no parity, 1 stop bit)&lt;/li&gt;&lt;li&gt;&lt;b&gt;Output Selection:&lt;/b&gt; Choose which data streams to enable&lt;/li&gt;&lt;li&gt;&lt;b&gt;Data Rate:&lt;/b&gt; Set the output frequency (50 Hz to 1000 Hz)&lt;/li&gt;&lt;li&gt;&lt;b&gt;Presets:&lt;/b&gt; Quick configuration templates for common use cases&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;&lt;b&gt;Magnetometer Calibration&lt;/b&gt;&lt;br/&gt;Go to &lt;i&gt;Settings → Magnetometer Calibration&lt;/i&gt; to calibrate the magnetic sensor:&lt;/p&gt;&lt;ol&gt;&lt;li&gt;Click &lt;b&gt;Start Calibration&lt;/b&gt;&lt;/li&gt;&lt;li&gt;Rotate the IMU slowly in all directions to collect data points&lt;/li&gt;&lt;li&gt;Click &lt;b&gt;Stop Calibration&lt;/b&gt; when sufficient samples are collected&lt;/li&gt;&lt;li&gt;Click &lt;b&gt;Apply Calibration&lt;/b&gt; to compute and apply the calibration parameters&lt;/li&gt;&lt;li&gt;Click &lt;b&gt;Save to Device&lt;/b&gt; to store the calibration permanently&lt;/li&gt;&lt;/ol&gt;&lt;h3&gt;Visualization&lt;/h3&gt;&lt;p&gt;The main window provides two real-time visualization modes:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;3D Orientation Display:&lt;/b&gt; Shows IMU orientation in 3D space&lt;/li&gt;&lt;li&gt;&lt;b&gt;RPY Graph:&lt;/b&gt; Plots roll, pitch, and yaw angles over time&lt;/li&gt;&lt;/ul&gt;&lt;h3&gt;Additional Features&lt;/h3&gt;&lt;p&gt;&lt;b&gt;Device Info&lt;/b&gt;&lt;br/&gt;View device information including firmware version, serial number, and current configuration via &lt;i&gt;Connection → Device Info&lt;/i&gt;.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Language Selection&lt;/b&gt;&lt;br/&gt;Switch between English and Turkish using the &lt;i&gt;Language&lt;/i&gt; menu.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Factory Reset&lt;/b&gt;&lt;br/&gt;In the Settings dialog, &lt;b&gt;Revert to Factory Settings&lt;/b&gt; restores the default configuration. The device must be restarted after this operation.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan for devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This user guide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keyboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt and the underlined letter open a menu or press a button; in an open menu, the underlined letter alone chooses the entry.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a recording</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LinkHealthLine</name>
    <message>
        <source>Link: %1 kB/s, %2 frames/s, %3 dropped, line %4 % full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link: ROS 2, %1 frames/s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MagnetoCalibrationDialog</name>
    <message>
        <source>From the recording: Start collects its raw magnetic field as it plays.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording was closed: no more samples come.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load, Apply and Save to Device need a device and are off; Export Samples… keeps the samples and the result in a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off while a recording plays: there is no device to talk to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording was closed: no more samples come</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording has ended: Start plays it again from its beginning.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording has ended; the collection stops with it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording was closed; the collection stops with it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent as shown: corrected = M · (raw + bias), M:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bias uncertainty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the field changed during the collection: collect again away from the change (a magnet, motor or metal moved)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Samples used: %1, rejected: %2, repeats dropped: %3 · relative spread: %4 · bias uncertainty: %5 · passes: %6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> · the centre moved by %1 % of the radius between the halves</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>± %1 (%2 % of the radius)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No calibration to apply: collect or load samples first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Magnetometer Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration Parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BiasX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BiasY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BiasZ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ScaleX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ScaleY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ScaleZ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Results Panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AvgNorm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>StdDev</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>INFO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Magnetic Field (Sphere 3D scatter plot)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Good</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Acceptable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bad</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration started...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No samples collected!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Final Quality: avg|p|=%1, std|p|=%2, N=%3, %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to apply calibration to device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applied calibration: Bias = [%1, %2, %3], L = [%4, %5, %6, %7, %8, %9, %10, %11, %12]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration saved to device flash.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save calibration to device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading %1 bytes ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading block %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Read failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data load successful from device: %1 points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Samples…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Samples…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a sample is not a finite number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too few samples: collect at least 50</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the fit is not a finite number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not an ellipsoid: turn the device about every axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>did not converge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>centre not determined: turn the device about every axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>coverage below 40 %: turn the device through more directions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>corrected magnitudes spread by 8 % or more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bad (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coverage: %1 % of directions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coverage: %1 % of directions after %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enough directions for a good calibration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Turn the device slowly about every axis.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Largest gap around +Z: turn the device upside down.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Largest gap around -Z: turn the device right side up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Largest gap around %1: tip the device&apos;s %1 side down.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 % of the radius</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>undetermined</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, not converged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Samples used: %1, rejected: %2 · relative spread: %3 · centre uncertainty: %4 · passes: %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collecting: %1 samples after %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A result graded Bad is not applied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device has no recorded samples.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sample files (*.txt *.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No samples to export.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exported %1 samples to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: line %2 is not three numbers: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: fewer than %2 samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imported %1 samples from %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coverage: unknown: the samples do not pin down a centre yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Field radius</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Start Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;top Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Load Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Apply Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to &amp;Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xport Samples…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Import Samples…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a sample is not a finite number: check the raw field output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the fit failed: turn the device slowly about every axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the fit did not settle: turn the device slowly about every axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>corrected magnitudes spread by 8 % or more: keep magnets and metal away and turn slowly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the samples cover only %1 % of directions: turn the device about every axis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2 rejected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Directions are covered; the grade says what to change.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ± %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The offset is %1 times the field radius: a magnet or steel part may be near the sensor.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applied calibration: Bias = [%1, %2, %3], M = [%4, %5, %6, %7, %8, %9, %10, %11, %12]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading %1 ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading %1: %2 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading %1: %2 kB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import of %1 cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imported %1 samples from %2 (%3 rows without the raw field skipped)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a regular file: choose a file of samples.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: line %2 is longer than %3 bytes: %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: more than %2 samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: line %2 is not text (NUL bytes): the file is binary or UTF-16; save it as UTF-8 text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: no column %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the recording has no raw magnetic field: switch the raw field on in Settings before recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Matrix M, row %1, column %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corrected samples on the unit sphere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag or use the arrow keys to turn the view; the wheel zooms.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Residual of every sample</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Magnetic Field (Sphere 3D scatter plot)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MagnetoGLWidget</name>
    <message>
        <source>Corrected data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing directions (coverage %1 %)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rejected samples (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Fit the recording&apos;s raw magnetic field; nothing is sent to a device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not on this recording: it holds no raw magnetic field (the device&apos;s raw output was not recorded)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Noise Analysis…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please connect to a device first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1

The device reported: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device information could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device settings could not be read or written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Magnetometer Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device did not report its settings, so the calibration was not started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The magnetometer calibration could not talk to the device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No USB serial ports found!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please run Scan first, no ports available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Serial Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available Ports:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trying %1 @ %2 baud...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection failed (no valid baud found)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected to %1 @ %2 baud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IMU Configuration Interface - Veyra Robotics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status: Not connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data Rate: 0 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quaternion (unitless)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Euler Angles (°)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Covariance (rad²)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Magnetic Field (unitless)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linear Acceleration (m/s²)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Angular Rate (rad/s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure (hPa)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orientation Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan for Devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User Guide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Türkçe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Receiving %1 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Permission denied: add yourself to the dialout group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No such device: check the cable and the port name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is not a serial port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device was disconnected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnecting to %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No data from the device for %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset Settings…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forget the remembered language, window layout, port and folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orientation view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device&apos;s orientation in 3D; drag to turn the view.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Roll, pitch and yaw plot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forget the remembered language, window size and layout, last port and rate and the last folders? The next start is like the first one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Receiving %1 frames/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device did not switch on its raw magnetic field, so the calibration was not started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The port is in use by another program (%1, process %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The port is in use by another program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plot:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Diagnostics…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write the recent log, the versions and the settings to a file for a bug report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Diagnostics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write %1:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostics saved to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan complete: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recordings (*.csv *.imucap *.mcap);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be played: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is damaged: %2 (played up to there)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing recording %1; device commands are off until it is closed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open &amp;Recording…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play a CSV, raw capture or MCAP recording in the window (or drop it on the window)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not while a recording plays: close it (or connect) to use the device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device did not confirm the zero threshold (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Publish to ROS 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Publish the connected device's values as ROS 2 topics over DDS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watch ROS 2 Topic…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Watching</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ROS 2 publishing failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>publishing %1 to ROS 2, subscribers: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot watch ROS 2: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watching %1 on ROS 2, publishers: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not available while watching a ROS 2 topic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlotChoice</name>
    <message>
        <source>%1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How many seconds the plot shows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Freeze the plot while data keeps arriving (Space); while paused, the wheel zooms, a drag pans and a double-click returns to live</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PoseGLWidget</name>
    <message>
        <source>Roll=%1°   Pitch=%2°   Yaw=%3°</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RpyPlotter</name>
    <message>
        <source>Pitch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yaw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Roll</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Roll, pitch and yaw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Angular rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linear acceleration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Magnetic field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raw magnetic field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Z</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 rad/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 m/s²</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 hPa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image could not be saved to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Visible Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The data could not be written to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Image…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export visible data as CSV…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused: double-click for live</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rad/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>m/s²</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>hPa</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>device units</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Port Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud Rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Outputs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preset:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quaternion only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Euler angles only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quaternion + inertial data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quaternion + inertial data + barometer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quaternion (x, y, z, w)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Euler Angles (roll, pitch, yaw)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linear Accelerations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Angular Rates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibrated Magnetic Field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Covariance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data Rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>50 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>100 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>200 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>500 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1000 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save to Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Revert to Factory Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial set_option failed:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Data Rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a valid data rate.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Baud Rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a valid baud rate.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to set Data Rate.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to change Baud Rate.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to set Outputs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to save settings to device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Factory reset failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Factory Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reverting to factory settings is successful.
Please restart the device in order for the settings to take effect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Needs about %1 kB/s; %2 baud carries %3 kB/s.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read the device&apos;s settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device did not switch to %1 baud; it stays at %2 baud.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raw Magnetic Field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Profile…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Profile…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (device)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Hz (device)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Orientation Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Neither the quaternion nor the Euler angles are selected, so the device will send no orientation: the 3D view and the plot stay still.
Save these outputs anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the data rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the outputs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the baud rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the zero threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the magnetometer correction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrote %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrote %1 and %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings were saved to the device&apos;s flash.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the device reports %2, %3 was written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device reports other values than were written:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to set the zero threshold.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to write the magnetometer correction.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Profiles (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Profile Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write %1:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved the device&apos;s settings to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read %1:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a folder, not a profile.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a valid profile: line %2 is not valid JSON (%3).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a valid profile: it holds no JSON object.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a valid profile: &quot;%2&quot; is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a valid profile: &quot;%2&quot; has a value of the wrong kind.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a valid profile: &quot;%2&quot; is out of range.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was written by a newer version of the program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Profile Applied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device now has the profile&apos;s settings. Save them to its flash so that they survive a restart?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data Bits, Parity, Stop Bits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8 data bits, no parity, 1 stop bit: the only framing the device uses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These outputs at %1 Hz need about %2 kB/s, but %3 baud carries only %4 kB/s: the device would drop frames.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 baud carries them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No baud rate the device offers carries them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line Overloaded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use %1 baud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Anyway</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Configure and watch an IMU on a serial port.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect at start to the serial port at this path, for example /dev/serial/by-id/..., /dev/ttyS0 or a pseudo-terminal.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--port needs a path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--baud needs --port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record the decoded data to this file once a connection is up: CSV, or MCAP (ROS 2 messages) for a name ending in .mcap.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record the raw bytes read from the port to this file once a connection is up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forget the remembered language, window layout, last port and folders, then start.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unexpected argument: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL renderer: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown (no display)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(software: 3D view at most 30 frames a second)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The baud rate must be one of %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--record and --capture need two different files: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try this baud rate first, then the usual rates in this order: %1 (needs --port).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play this recording (CSV, raw capture or MCAP) in the window instead of connecting to a device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--replay needs a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--replay plays a file instead of a device: leave out --port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Publish the device's values as ROS 2 topics (/imu/data, /imu/mag, /imu/pressure) while connected, as Connection &gt; Publish to ROS 2 does, for this run.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordDialog</name>
    <message>
        <source>Record to File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record raw bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raw captures (*.imucap);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Decoded data:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record raw bytes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Also save the bytes exactly as read from the port, for replay with imu-sim --replay.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 already exists. Replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV (spreadsheets, imu-magfit)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MCAP (ROS 2 messages: Foxglove, PlotJuggler, ros2 bag)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MCAP files (*.mcap);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>No file was chosen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file %1 could not be created: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be written to %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording to %1 stopped: writing failed (%2). The file holds every complete line written before the failure.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording to %1 stopped: writing failed (%2). The file holds every complete chunk written before the failure.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file %1 could not be created: it is a named pipe, a device or a socket, not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The CSV file and the raw capture are the same file (%1); choose two files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The disk does not keep up; the recording stopped at %1. The files hold every line up to there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording %1 could not be closed (%2). It holds every complete chunk written before.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordingController</name>
    <message>
        <source>Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Recording raw bytes %1, %n chunk(s)</source>
        <translation>
            <numerusform>Recording raw bytes %1, %n chunk</numerusform>
            <numerusform>Recording raw bytes %1, %n chunks</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Recording %1, %n line(s)</source>
        <translation>
            <numerusform>Recording %1, %n line</numerusform>
            <numerusform>Recording %1, %n lines</numerusform>
        </translation>
    </message>
    <message>
        <source>Record to File…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finishing the recording…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceTaskText</name>
    <message>
        <source>Reading the device&apos;s settings… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing the data rate… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changing the baud rate… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing the output selection… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving the settings to the device&apos;s flash… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reverting to factory settings… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing the zero threshold… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting the device&apos;s recording… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping the device&apos;s recording… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the size of the recording… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading recorded samples… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing the calibration… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looking for the device… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device did not answer within %1 s.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device did not give the expected answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device was disconnected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closing the port… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing the calibration… %1 s</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceWorkPanel</name>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel the work with the device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask the device again</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordingDownload</name>
    <message>
        <source>Serial error: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading %1 bytes ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading block %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> Read failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data load successful from device: %1 points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device has no recorded samples.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device reports more recorded data than it can hold (at most %1 bytes); nothing was loaded.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ResidualStrip</name>
    <message>
        <source>Residual of every sample: |corrected| − 1, from −%1 % to +%1 %; rejected samples in red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>|corrected| − 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>−%1 %</source>
        <extracomment>The strip&apos;s left end, a residual of minus %1 percent</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+%1 %</source>
        <extracomment>The strip&apos;s right end, a residual of plus %1 percent</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProfileChangesDialog</name>
    <message>
        <source>Load Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applying %1 writes these settings to the device:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not reported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device does not report its zero threshold or magnetometer correction; a profile&apos;s values for them are always written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data rate (Hz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Outputs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud rate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zero threshold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Magnetometer correction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bias %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings the profile changes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NoisePlotWidget</name>
    <message>
        <source>Allan deviation plot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No analysis yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>averaging time τ [s]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gyroscope</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Accelerometer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allan deviation [rad/s]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allan deviation [m/s²]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dashed: white noise N, slope −½, read at τ = 1 s (○)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dotted: random walk K, slope +½, read at τ = 3 s (□); △ minimum (B × 0.664)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N rad/s/√Hz, K rad/s²/√Hz, B rad/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N m/s²/√Hz, K m/s³/√Hz, B m/s²</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NoiseDialog</name>
    <message>
        <source>Noise Analysis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collection time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Still Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Recording…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Kalibr YAML…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collect for:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device disconnected; the collection stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the device still. Waiting for samples…</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Keep the device still: %n s left.</source>
        <translation>
            <numerusform>Keep the device still: %n s left.</numerusform>
            <numerusform>Keep the device still: %n s left.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The device moved; the collection started again (%1 times). Keep it still: %n s left.</source>
        <translation>
            <numerusform>The device moved; the collection started again (%1 times). Keep it still: %n s left.</numerusform>
            <numerusform>The device moved; the collection started again (%1 times). Keep it still: %n s left.</numerusform>
        </translation>
    </message>
    <message>
        <source>Open Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recordings (*.csv *.mcap);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Analysing %n samples…</source>
        <translation>
            <numerusform>Analysing %n sample…</numerusform>
            <numerusform>Analysing %n samples…</numerusform>
        </translation>
    </message>
    <message>
        <source>Reading and analysing %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 samples at %2 Hz over %3 s, %4 gaps.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not analysed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>gyro %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rad/s/√Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rad/s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rad/s²/√Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>accel %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>m/s²/√Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>m/s²</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>m/s³/√Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no analysis to export.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Kalibr YAML</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>YAML files (*.yaml *.yml)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect a device to record it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No device is connected: connect one to record it still, or open a recording.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CaptureSource</name>
    <message>
        <source>it is not a raw capture of this program (it does not begin with IMUCAP01)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file ends inside a chunk after %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the capture holds no chunk of bytes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CsvSource</name>
    <message>
        <source>the file cannot be read at random places</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a recording of this program (its first line names no &quot;time [s]&quot; column and no value column this program writes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds no data line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its line 2 is not a recording line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the last line is cut short</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1 is not a recording line</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a line after %1 s is not a recording line</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>McapSource</name>
    <message>
        <source>it is not an MCAP file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds no sensor_msgs/msg/Imu, MagneticField or FluidPressure channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file ends inside a record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds no message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its chunks are compressed (%1), which this program does not read</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordingSource</name>
    <message>
        <source>it is a folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a named pipe, a device or a socket, not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReplayBar</name>
    <message>
        <source>%1 / %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause (Space)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play (Space)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1×</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playing speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position in the recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position in the recording; the arrow keys step one sample while paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Loop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the recording</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Ros2WatchDialog</name>
    <message>
        <source>Watch ROS 2 Topic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IMU topics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot look for ROS 2 topics: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Looking for sensor_msgs/msg/Imu topics on ROS 2 domain %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sensor_msgs/msg/Imu topics on ROS 2 domain %1:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
