<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>PreviewHarness</name>
    <message>
        <source>左转90°</source>
        <translation>Turn left 90°</translation>
    </message>
    <message>
        <source>上下翻转</source>
        <translation>Turn upside down</translation>
    </message>
    <message>
        <source>右转90°</source>
        <translation>Turn right 90°</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>没有找到高拍仪设备，请检查高拍仪设备是否连接正确</source>
        <translation>No document camera was found. Please check that the document camera is connected properly.</translation>
    </message>
    <message>
        <source>高拍仪设备被拔出或接触不良，请检查！</source>
        <translation>The document camera was unplugged or has a loose connection. Please check it!</translation>
    </message>
</context>
<context>
    <name>velmora::CMyComboBox</name>
    <message>
        <source>编辑...</source>
        <translation>Edit...</translation>
    </message>
</context>
</TS>
