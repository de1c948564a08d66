<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>FlashSections</name>
    <message>
        <source>tr_ask_bootsection</source>
        <translation>%1=%2 makes the flash below %3 a boot section and starts the application section at %3: an image written from address 0 (up to %4) starts in the boot section. Write anyway?</translation>
    </message>
    <message>
        <source>tr_ask_datasection</source>
        <translation>%1=%2 starts the application data section at %3, inside the image (up to %4): the image&apos;s end lands in it. Write anyway?</translation>
    </message>
</context>
</TS>
