<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>FusePanel</name>
    <message>
        <source>tr_fuse_hextip</source>
        <translation>The fuse byte in two hex digits: typing it sets the bits below, and a bit toggled shows here.</translation>
    </message>
</context>
</TS>
