<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ComThread</name>
    <message>
        <source>tr_err_accessgroup</source>
        <translation>This user may not open the device. Add it to the group %1 (for example sudo usermod -aG %1 $USER, then log in again).</translation>
    </message>
    <message>
        <source>tr_err_baddevice</source>
        <translation>Cannot transfer: the device data give an invalid page layout</translation>
    </message>
    <message>
        <source>tr_err_blockread</source>
        <translation>Garbled reply to a block read (address 0x%1)</translation>
    </message>
    <message>
        <source>tr_err_br_responce</source>
        <translation>Bridge response error</translation>
    </message>
    <message>
        <source>tr_err_devnotselected</source>
        <translation>The AVR type is unknown</translation>
    </message>
    <message>
        <source>tr_err_ionotopend</source>
        <translation>The serial port is not open</translation>
    </message>
    <message>
        <source>tr_err_jobrunning</source>
        <translation>A write or read is running. Please wait until it ends.</translation>
    </message>
    <message>
        <source>tr_err_nosimchip</source>
        <translation>The simulator has no chip of that name (chips: %1)</translation>
    </message>
    <message>
        <source>tr_err_portbusy</source>
        <translation>The serial port is busy with another operation</translation>
    </message>
    <message>
        <source>tr_err_sendqueuefull</source>
        <translation>Too much data waiting to be sent</translation>
    </message>
    <message>
        <source>tr_err_setprg_enabled</source>
        <translation>Programming Enable error</translation>
    </message>
    <message>
        <source>tr_err_spinotsupported</source>
        <translation>Not possible in SPI mode</translation>
    </message>
    <message>
        <source>tr_err_targetnotrunning</source>
        <translation>The target is not running</translation>
    </message>
    <message>
        <source>tr_err_targetrunning</source>
        <translation>The target is running. Stop it first.</translation>
    </message>
    <message>
        <source>tr_ioerr_buffer</source>
        <translation>Serial port buffer error</translation>
    </message>
    <message>
        <source>tr_ioerr_pin</source>
        <translation>Serial port pin control error</translation>
    </message>
    <message>
        <source>tr_ioerr_port</source>
        <translation>Serial port setup error</translation>
    </message>
    <message>
        <source>tr_ioerr_receive</source>
        <translation>Serial port receive error</translation>
    </message>
    <message>
        <source>tr_ioerr_send</source>
        <translation>Serial port send error</translation>
    </message>
</context>
</TS>
