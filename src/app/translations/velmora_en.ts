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
    <name>velmora::CCVideoToFile</name>
    <message>
        <source>视频录制</source>
        <translation>Video Recording</translation>
    </message>
    <message>
        <source>请单击开始录像按钮</source>
        <translation>Click the Start Recording button</translation>
    </message>
    <message>
        <source>开始录像</source>
        <translation>Start Recording</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>管理音频设备</source>
        <translation>Manage Audio Devices</translation>
    </message>
    <message>
        <source>无法开始录像</source>
        <translation>The recording could not be started</translation>
    </message>
    <message>
        <source>停止录像</source>
        <translation>Stop Recording</translation>
    </message>
    <message>
        <source>视频录制中，录制时长：%1</source>
        <translation>Recording, duration: %1</translation>
    </message>
    <message>
        <source>没有找到声音设置程序</source>
        <translation>No sound settings program was found</translation>
    </message>
    <message>
        <source>无法打开声音设置程序</source>
        <translation>The sound settings program could not be opened</translation>
    </message>
</context>
<context>
    <name>velmora::CContinuousShootDlg</name>
    <message>
        <source>连续拍摄</source>
        <translation>Continuous Shooting</translation>
    </message>
    <message>
        <source>连拍方式</source>
        <translation>Shooting Mode</translation>
    </message>
    <message>
        <source>定时</source>
        <translation>Timed</translation>
    </message>
    <message>
        <source>智能连拍</source>
        <translation>Smart Shooting</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>开始连拍</source>
        <translation>Start Shooting</translation>
    </message>
    <message>
        <source>暂停连拍</source>
        <translation>Pause Shooting</translation>
    </message>
    <message>
        <source>停止连拍</source>
        <translation>Stop Shooting</translation>
    </message>
    <message>
        <source>当前已经拍摄%1张图像</source>
        <translation>%1 images taken so far</translation>
    </message>
    <message>
        <source>请单击开始连拍</source>
        <translation>Click Start Shooting</translation>
    </message>
    <message>
        <source>%1秒后拍摄下一张图像</source>
        <translation>Next image in %1 s</translation>
    </message>
    <message>
        <source>检测文档图像</source>
        <translation>Detecting documents</translation>
    </message>
    <message>
        <source>获取视频数据失败</source>
        <translation>Failed to get video data</translation>
    </message>
    <message>
        <source>检测到新文档，采集图像</source>
        <translation>New document detected, capturing image</translation>
    </message>
    <message>
        <source>视频中没有文档</source>
        <translation>No document in the video</translation>
    </message>
    <message>
        <source>视频中有旧文档，请更换拍摄文件</source>
        <translation>The document in the video was already taken, please change the document</translation>
    </message>
</context>
<context>
    <name>velmora::CMyComboBox</name>
    <message>
        <source>编辑...</source>
        <translation>Edit...</translation>
    </message>
</context>
<context>
    <name>velmora::COCRProgressDlg</name>
    <message>
        <source>图像预处理</source>
        <translation>Preprocessing the image</translation>
    </message>
    <message>
        <source>完成图像预处理，开始字符识别</source>
        <translation>Image preprocessed, starting character recognition</translation>
    </message>
    <message>
        <source>未采集到图像，无法识别</source>
        <translation>No image was captured, nothing to recognise</translation>
    </message>
    <message>
        <source>未找到文字识别库！</source>
        <translation>The text recognition library was not found!</translation>
    </message>
    <message>
        <source>识别失败可能进行了中断操作</source>
        <translation>Recognition failed, possibly because it was interrupted</translation>
    </message>
    <message>
        <source>文字识别完成,正在写入文件</source>
        <translation>Text recognised, writing the file</translation>
    </message>
    <message>
        <source>文件写入失败</source>
        <translation>The file could not be written</translation>
    </message>
    <message>
        <source>文件写入完成</source>
        <translation>File written</translation>
    </message>
    <message>
        <source>字符识别中，识别处理已经完成%1%</source>
        <translation>Recognising characters, %1% done</translation>
    </message>
    <message>
        <source>文字识别</source>
        <translation>Text Recognition</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>停止识别</source>
        <translation>Stop Recognition</translation>
    </message>
    <message>
        <source>识别进度:</source>
        <translation>Recognition progress:</translation>
    </message>
    <message>
        <source>进度反馈:</source>
        <translation>Progress:</translation>
    </message>
</context>
<context>
    <name>velmora::RecordCommand</name>
    <message>
        <source>只能录制其中的一个摄像头的视频，请切换到主摄像头或副摄像头！</source>
        <translation>Only one camera's video can be recorded. Please switch to the main camera or the secondary camera!</translation>
    </message>
    <message>
        <source>文档设备可能被占用，无法打开</source>
        <translation>The document camera may be in use and cannot be opened</translation>
    </message>
    <message>
        <source>人像设备可能被占用，无法打开</source>
        <translation>The portrait camera may be in use and cannot be opened</translation>
    </message>
</context>
</TS>
