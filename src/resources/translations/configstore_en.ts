<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ConfigStore</name>
    <message>
        <source>tr_warn_spidelay</source>
        <translation>The setting spidelay of %1 microseconds is outside the range (%2 to %3 microseconds); %4 microseconds is used.</translation>
    </message>
</context>
</TS>
