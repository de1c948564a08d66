<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>PageMap</name>
    <message>
        <source>ページ%1 (%2–%3)</source>
        <translation>Page %1 (%2–%3)</translation>
    </message>
    <message>
        <source>ページ%1–%2 (%3–%4)</source>
        <translation>Pages %1–%2 (%3–%4)</translation>
    </message>
    <message>
        <source>データあり</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>照合で相違あり</source>
        <translation>Differs from the image</translation>
    </message>
    <message>
        <source>データなし</source>
        <translation>No data</translation>
    </message>
</context>
</TS>
