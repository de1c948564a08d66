// SPDX-License-Identifier: GPL-3.0-or-later
#include "systemport.h"
#include "usbdeviceid.h"

#include <QtTest>

// The USB identity that the Windows port list shows, read from the IDs that
// Windows gives the adapters users plug in.
class TestUsbDeviceId : public QObject
{
    Q_OBJECT

private slots:
    void hardwareId_data();
    void hardwareId();
    void serialNumber_data();
    void serialNumber();
};

void TestUsbDeviceId::hardwareId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::newRow("Arduino Uno") << "USB\\VID_2341&PID_0043&REV_0001" << true << 0x2341 << 0x0043;
    QTest::newRow("CH340, lower-case hex") << "USB\\VID_1a86&PID_7523&REV_0264" << true << 0x1a86 << 0x7523;
    QTest::newRow("FTDI bus driver") << "FTDIBUS\\COMPORT&VID_0403&PID_6001" << true << 0x0403 << 0x6001;
    QTest::newRow("CP210x interface") << "USB\\VID_10C4&PID_EA60&MI_00" << true << 0x10c4 << 0xea60;
    QTest::newRow("motherboard port") << "ACPI\\PNP0501" << false << 0 << 0;
    QTest::newRow("vendor only") << "USB\\VID_2341" << false << 0 << 0;
    QTest::newRow("digits cut short") << "USB\\VID_2341&PID_00" << false << 0 << 0;
    QTest::newRow("not hex") << "USB\\VID_23G1&PID_0043" << false << 0 << 0;
}

void TestUsbDeviceId::hardwareId()
{
    QFETCH(QString, id);
    QFETCH(bool, found);
    SystemPort port;
    QCOMPARE(UsbDeviceId::readHardwareId(id.toStdString(), &port), found);
    QCOMPARE(port.hasUsbId, found);
    QFETCH(int, vendor);
    QFETCH(int, product);
    QCOMPARE(int(port.vendorId), vendor);
    QCOMPARE(int(port.productId), product);
}

void TestUsbDeviceId::serialNumber_data()
{
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("serial");
    QTest::newRow("device's own") << "USB\\VID_2341&PID_0043\\85734323230351E0F1C1"
                                  << "85734323230351E0F1C1";
    QTest::newRow("made up by Windows") << "USB\\VID_1A86&PID_7523\\5&2B2C3DD&0&2"
                                        << "";
    QTest::newRow("FTDI, port letter dropped") << "FTDIBUS\\VID_0403+PID_6001+A9A5BQ4EA\\0000"
                                               << "A9A5BQ4E";
    QTest::newRow("FTDI without a number") << "FTDIBUS\\VID_0403+PID_6001+A\\0000"
                                           << "";
    QTest::newRow("no serial part") << "ACPI\\PNP0501"
                                    << "";
}

void TestUsbDeviceId::serialNumber()
{
    QFETCH(QString, instance);
    QFETCH(QString, serial);
    QCOMPARE(QString::fromStdString(UsbDeviceId::serialNumber(instance.toStdString())), serial);
}

QTEST_GUILESS_MAIN(TestUsbDeviceId)
#include "tst_usbdeviceid.moc"
