<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CliSession</name>
    <message>
        <source>tr_err_fusewarning_needyes</source>
        <translation>To write despite the warning, give --yes.</translation>
    </message>
</context>
</TS>
