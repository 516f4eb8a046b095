<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>velmora::CMainWindow</name>
    <message>
        <source>Velmora V1.1</source>
        <translation>Velmora V1.1</translation>
    </message>
    <message>
        <source>没有找到高拍仪设备，请检查高拍仪设备是否连接正确</source>
        <translation>No document camera was found. Please check that the document camera is connected properly.</translation>
    </message>
    <message>
        <source>创建临时文件夹失败</source>
        <translation>Could not create the temporary folder</translation>
    </message>
    <message>
        <source>高拍仪设备已被其他程序占用！</source>
        <translation>The document camera is in use by another program!</translation>
    </message>
    <message>
        <source>高拍仪设备可能被其他程序占用了，请检查</source>
        <translation>The document camera may be in use by another program. Please check.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>人像设备被占用，切换摄像头失败！</source>
        <translation>The portrait camera is in use; switching cameras failed!</translation>
    </message>
    <message>
        <source>USB数据传输率低或人像设备被占用，切换同时打开两个摄像头失败！</source>
        <translation>The USB transfer rate is too low or the portrait camera is in use; opening both cameras at once failed!</translation>
    </message>
    <message>
        <source>文档设备可能被占用，无法打开</source>
        <translation>The document camera may be in use and cannot be opened</translation>
    </message>
    <message>
        <source>高拍仪设备被拔出或接触不良，请检查！</source>
        <translation>The document camera was unplugged or has a loose connection. Please check it!</translation>
    </message>
    <message>
        <source>无法在设置文件中保存图像编号</source>
        <translation>Cannot store the image number in the settings file</translation>
    </message>
    <message>
        <source>浏览文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>删除文件</source>
        <translation>Delete file</translation>
    </message>
    <message>
        <source>自由命名</source>
        <translation>Free name</translation>
    </message>
    <message>
        <source>切换</source>
        <translation>Switch</translation>
    </message>
    <message>
        <source>曝光</source>
        <translation>Focus</translation>
    </message>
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
        <source>切换镜头</source>
        <translation>Switch camera</translation>
    </message>
    <message>
        <source>自动对焦控制</source>
        <translation>Automatic focus control</translation>
    </message>
    <message>
        <source>曝光度</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>视频参数</source>
        <translation>Video settings</translation>
    </message>
    <message>
        <source>不切边</source>
        <translation>No crop</translation>
    </message>
    <message>
        <source>校正去边</source>
        <translation>Straighten and crop</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>彩色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>灰度</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>黑白</source>
        <translation>Black and white</translation>
    </message>
    <message>
        <source>固定前缀</source>
        <translation>Fixed prefix</translation>
    </message>
    <message>
        <source>时间命名</source>
        <translation>Time name</translation>
    </message>
    <message>
        <source>前缀</source>
        <translation>Prefix</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>合并图像</source>
        <translation>Merge images</translation>
    </message>
    <message>
        <source>存储为同一PDF文件</source>
        <translation>Save into one PDF file</translation>
    </message>
    <message>
        <source>存储为多页TIF文件</source>
        <translation>Save as multi-page TIF file</translation>
    </message>
    <message>
        <source>条形码识别</source>
        <translation>Barcode recognition</translation>
    </message>
    <message>
        <source>浏览图像</source>
        <translation>Browse images</translation>
    </message>
    <message>
        <source>拍摄</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>拍摄为PDF</source>
        <translation>Capture as PDF</translation>
    </message>
    <message>
        <source>复       印</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>文字识别</source>
        <translation>Text recognition</translation>
    </message>
    <message>
        <source>录像</source>
        <translation>Record video</translation>
    </message>
    <message>
        <source>连续拍摄</source>
        <translation>Continuous shooting</translation>
    </message>
    <message>
        <source>系统参数</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Exit</translation>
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
