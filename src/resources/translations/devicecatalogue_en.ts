<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>DeviceCatalogue</name>
    <message>
        <source>tr_err_noavrdevices</source>
        <translation>No avrdevices element.</translation>
    </message>
    <message>
        <source>%1に一致するデバイスが見つかりません。</source>
        <translation>No device matches %1.</translation>
    </message>
</context>
</TS>
