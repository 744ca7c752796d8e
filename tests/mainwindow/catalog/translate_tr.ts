<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A small catalog of the tests' own, so the checks do not follow the wording of
     the shipped translation. -->
<TS version="2.1" language="tr_TR">
<context>
    <name>MainWindow</name>
    <message>
        <source>IMU Configuration Interface - Veyra Robotics</source>
        <translation>IMU Yapılandırma Arayüzü - Veyra Robotics</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Bağlantı</translation>
    </message>
    <message>
        <source>Device Data</source>
        <translation>Cihaz Verileri</translation>
    </message>
    <message>
        <source>Quaternion (unitless)</source>
        <translation>Kuaterniyon (birimsiz)</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Yok</translation>
    </message>
    <message>
        <source>Status: Not connected</source>
        <translation>Durum: Bağlı değil</translation>
    </message>
    <message>
        <source>Data Rate: 0 Hz</source>
        <translation>Veri Hızı: 0 Hz</translation>
    </message>
    <message>
        <source>Device disconnected</source>
        <translation>Cihaz gitti</translation>
    </message>
    <message>
        <source>Connection failed (no valid baud found)</source>
        <translation>Bağlantı olmadı</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 -- %2</translation>
    </message>
    <message>
        <source>No such device: check the cable and the port name</source>
        <translation>Cihaz yok</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Bağlı değil</translation>
    </message>
    <message>
        <source>Connected to %1 @ %2 baud</source>
        <translation>Bağlandı: %1 @ %2 baud</translation>
    </message>
    <message>
        <source>Receiving %1 Hz</source>
        <translation>Alınan %1 Hz</translation>
    </message>
</context>
</TS>
