<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>LibraryMessage</name>
    <message>
        <source>打印失败</source>
        <translation>Printing failed</translation>
    </message>
    <message>
        <source>需要两张图像才能合并</source>
        <translation>Two images are needed to merge</translation>
    </message>
    <message>
        <source>文件名中不能包含下列任何字符:
/ \ : * ? &lt; &gt; |</source>
        <translation>A file name cannot contain any of the following characters:
/ \ : * ? &lt; &gt; |</translation>
    </message>
    <message>
        <source>文件名不能为空！</source>
        <translation>The file name cannot be empty!</translation>
    </message>
    <message>
        <source>文件名前缀格式不正确！</source>
        <translation>The file name prefix list is not valid!</translation>
    </message>
    <message>
        <source>没有识别出条码，或识别出的条码内容不适合当文件名！</source>
        <translation>No barcode was recognised, or its content cannot serve as a file name!</translation>
    </message>
    <message>
        <source>没有识别出条形码！</source>
        <translation>No barcode was recognised!</translation>
    </message>
    <message>
        <source>条码中含有特殊字符不能作为文件名</source>
        <translation>The barcode contains characters that cannot be used in a file name</translation>
    </message>
    <message>
        <source>条码内容保存在 %1 !</source>
        <translation>The barcode content was saved in %1!</translation>
    </message>
</context>
<context>
    <name>velmora::CAdvancedSettingDialog</name>
    <message>
        <source>保存至日期文件夹</source>
        <translation>Save into a folder per day</translation>
    </message>
    <message>
        <source>存储设置</source>
        <translation>Storage folder</translation>
    </message>
    <message>
        <source>原比例打印</source>
        <translation>Print at true scale</translation>
    </message>
    <message>
        <source>缩放打印</source>
        <translation>Fit to page</translation>
    </message>
    <message>
        <source>去阴影</source>
        <translation>Remove shadows</translation>
    </message>
    <message>
        <source>文档形变处理</source>
        <translation>Correct document deformation</translation>
    </message>
    <message>
        <source>多目标自动切边</source>
        <translation>Crop several documents</translation>
    </message>
    <message>
        <source>条码到文本</source>
        <translation>Barcode to text</translation>
    </message>
    <message>
        <source>文档方向检测</source>
        <translation>Detect document orientation</translation>
    </message>
    <message>
        <source>开启高速模式</source>
        <translation>High-speed mode</translation>
    </message>
    <message>
        <source>拍摄音</source>
        <translation>Shutter sound</translation>
    </message>
    <message>
        <source>保留合并素材</source>
        <translation>Keep merge sources</translation>
    </message>
    <message>
        <source>要去除的噪点大小：</source>
        <translation>Size of speckles to remove:</translation>
    </message>
    <message>
        <source>选择图像存储文件夹</source>
        <translation>Choose the image storage folder</translation>
    </message>
    <message>
        <source>无法创建或写入图像存储文件夹：
%1
请选择其他文件夹。</source>
        <translation>The image storage folder cannot be created or written to:
%1
Please choose another folder.</translation>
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
    <name>velmora::CCustomFileNameDlg</name>
    <message>
        <source>自由命名</source>
        <translation>Free name</translation>
    </message>
    <message>
        <source>文件名:</source>
        <translation>File name:</translation>
    </message>
</context>
<context>
    <name>velmora::CDialogFileName</name>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>    文件名前缀之间用 &apos;|&apos; 字符分割。</source>
        <translation>    Separate the file name prefixes with the &apos;|&apos; character.</translation>
    </message>
</context>
<context>
    <name>velmora::CImageParaDialog</name>
    <message>
        <source>图像XDPI：</source>
        <translation>Image X DPI:</translation>
    </message>
    <message>
        <source>图像YDPI：</source>
        <translation>Image Y DPI:</translation>
    </message>
    <message>
        <source>低</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>高</source>
        <translation>High</translation>
    </message>
    <message>
        <source>JPG图像质量：</source>
        <translation>JPG image quality:</translation>
    </message>
    <message>
        <source>图像分辨率：</source>
        <translation>Image resolution:</translation>
    </message>
    <message>
        <source>左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>上</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>下</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>切割范围：</source>
        <translation>Crop margins:</translation>
    </message>
    <message>
        <source>图像格式：</source>
        <translation>Image format:</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
</context>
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
    <message>
        <source>无法保存设置：设置文件不可写</source>
        <translation>Cannot save the settings: the settings file cannot be written</translation>
    </message>
    <message>
        <source>另一个工作站正在使用设置文件 %1，本程序不再启动。</source>
        <translation>Another station is using the settings file %1; this one does not start.</translation>
    </message>
    <message>
        <source>文字方向检测开启时画面自动旋转</source>
        <translation>The picture turns by itself while text direction detection is on</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>请在画面上拖出裁剪区域</source>
        <translation>Drag out the crop area on the picture</translation>
    </message>
    <message>
        <source>此摄像头不能调节焦距</source>
        <translation>This camera cannot change its focus</translation>
    </message>
    <message>
        <source>正在自动对焦</source>
        <translation>Focusing automatically</translation>
    </message>
    <message>
        <source>未拍摄：没有摄像头</source>
        <translation>Not captured: no camera</translation>
    </message>
    <message>
        <source>未拍摄：没有可用的文件名</source>
        <translation>Not captured: no usable file name</translation>
    </message>
    <message>
        <source>未拍摄：请先在画面上拖出裁剪区域</source>
        <translation>Not captured: drag out the crop area on the picture first</translation>
    </message>
    <message>
        <source>未拍摄：画面中没有可保存的页面</source>
        <translation>Not captured: the picture holds no page to save</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>the file cannot be written</translation>
    </message>
    <message>
        <source>未保存：%1（%2）</source>
        <translation>Not saved: %1 (%2)</translation>
    </message>
    <message numerus="yes">
        <source>已复印 %n 页</source>
        <translation>
            <numerusform>Copied %n page</numerusform>
            <numerusform>Copied %n pages</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已加入 %1（共 %n 页）</source>
        <translation>
            <numerusform>Added to %1 (%n page)</numerusform>
            <numerusform>Added to %1 (%n pages)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已保存 %n 个文件，最后一个：%1</source>
        <translation>
            <numerusform>Saved %n file: %1</numerusform>
            <numerusform>Saved %n files, the last: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>有 %n 页未能保存</source>
        <translation>
            <numerusform>%n page could not be saved</numerusform>
            <numerusform>%n pages could not be saved</numerusform>
        </translation>
    </message>
    <message>
        <source>撤销删除</source>
        <translation>Undo delete</translation>
    </message>
    <message>
        <source>删除文件 %1？</source>
        <translation>Delete the file %1?</translation>
    </message>
    <message>
        <source>无法删除：%1</source>
        <translation>Cannot delete: %1</translation>
    </message>
    <message>
        <source>已删除 %1（Ctrl+Z 撤销）</source>
        <translation>Deleted %1 (Ctrl+Z undoes it)</translation>
    </message>
    <message>
        <source>无法恢复：%1</source>
        <translation>Cannot restore: %1</translation>
    </message>
    <message>
        <source>已恢复 %1</source>
        <translation>Restored %1</translation>
    </message>
    <message>
        <source>对焦</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>退出程序 (Ctrl+Q)</source>
        <translation>Exit (Ctrl+Q)</translation>
    </message>
    <message>
        <source>空格：拍摄
O：拍摄为PDF
P：复印
Ctrl+Z：撤销删除
Ctrl+Q：退出程序
F1：本帮助

右键单击缩略图可浏览或删除文件。</source>
        <translation>Space: capture
O: capture as PDF
P: copy
Ctrl+Z: undo delete
Ctrl+Q: exit
F1: this help

Right-click a thumbnail to open or delete its file.</translation>
    </message>
    <message numerus="yes">
        <source>已恢复上次未完成的文档 %1（%n 页）</source>
        <translation>
            <numerusform>Reopened the unfinished document %1 (%n page)</numerusform>
            <numerusform>Reopened the unfinished document %1 (%n pages)</numerusform>
        </translation>
    </message>
    <message>
        <source>没有可打开文件夹的程序。图像保存在 %1（路径已复制）</source>
        <translation>No program opens folders here. The images are in %1 (the path is copied)</translation>
    </message>
    <message>
        <source>曝光度（自动时由摄像头调节）</source>
        <translation>Exposure (set by the camera while Auto is on)</translation>
    </message>
    <message>
        <source>当前曝光值</source>
        <translation>Current exposure value</translation>
    </message>
    <message>
        <source>由摄像头自动调节曝光</source>
        <translation>Let the camera set the exposure</translation>
    </message>
    <message>
        <source>摄像头的全部参数</source>
        <translation>All settings of the camera</translation>
    </message>
    <message>
        <source>保存整个画面</source>
        <translation>Save the whole picture</translation>
    </message>
    <message>
        <source>找到页面，裁切并摆正</source>
        <translation>Find the page, crop and straighten it</translation>
    </message>
    <message>
        <source>保存画面上拖出的矩形区域</source>
        <translation>Save the rectangle drawn on the picture</translation>
    </message>
    <message>
        <source>彩色保存</source>
        <translation>Save in colour</translation>
    </message>
    <message>
        <source>灰度保存</source>
        <translation>Save in grey</translation>
    </message>
    <message>
        <source>黑白保存（去除杂点）</source>
        <translation>Save in black and white (specks removed)</translation>
    </message>
    <message>
        <source>文件名为前缀加编号</source>
        <translation>File name: prefix and running number</translation>
    </message>
    <message>
        <source>文件名为拍摄日期和时间</source>
        <translation>File name: date and time of the capture</translation>
    </message>
    <message>
        <source>每次拍摄时输入文件名</source>
        <translation>Type a file name at each capture</translation>
    </message>
    <message>
        <source>文件名前缀</source>
        <translation>Prefix of the file names</translation>
    </message>
    <message>
        <source>下一个文件的编号</source>
        <translation>Number of the next file</translation>
    </message>
    <message>
        <source>每两页合并为一张图像（如身份证正反面）</source>
        <translation>Merge every two pages into one image (such as both sides of an ID card)</translation>
    </message>
    <message>
        <source>所有页面存入同一个PDF文件</source>
        <translation>Gather the pages into one PDF file</translation>
    </message>
    <message>
        <source>所有页面存入同一个多页TIF文件</source>
        <translation>Gather the pages into one multi-page TIF file</translation>
    </message>
    <message>
        <source>识别条形码并以其内容命名文件</source>
        <translation>Read barcodes and name the file after them</translation>
    </message>
    <message>
        <source>打开保存图像的文件夹</source>
        <translation>Open the folder of the saved images</translation>
    </message>
    <message>
        <source>拍摄 (空格)</source>
        <translation>Capture (Space)</translation>
    </message>
    <message>
        <source>拍摄并存为PDF (O)</source>
        <translation>Capture as PDF (O)</translation>
    </message>
    <message>
        <source>拍摄并打印 (P)</source>
        <translation>Capture and print (P)</translation>
    </message>
    <message>
        <source>识别页面上的文字</source>
        <translation>Recognise the text on the page</translation>
    </message>
    <message>
        <source>录制视频</source>
        <translation>Record a video</translation>
    </message>
    <message>
        <source>定时或自动连续拍摄</source>
        <translation>Timed or automatic continuous shooting</translation>
    </message>
    <message>
        <source>系统参数设置</source>
        <translation>System settings</translation>
    </message>
    <message numerus="yes">
        <source>已恢复等待合并的 %n 页</source>
        <translation>
            <numerusform>Brought back %n page waiting to be merged</numerusform>
            <numerusform>Brought back %n pages waiting to be merged</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>velmora::CMergeDialog</name>
    <message>
        <source>图像合并</source>
        <translation>Merge images</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>交换位置</source>
        <translation>Swap</translation>
    </message>
    <message>
        <source>打印</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>左右合并</source>
        <translation>Side by side</translation>
    </message>
    <message>
        <source>上下合并</source>
        <translation>One above the other</translation>
    </message>
    <message>
        <source>图像合并失败，原图像已保留</source>
        <translation>The images could not be merged; the source images were kept</translation>
    </message>
    <message>
        <source>删除文件</source>
        <translation>Remove file</translation>
    </message>
    <message>
        <source>浏览文件</source>
        <translation>View file</translation>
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
    <name>velmora::CPdfTifDlg</name>
    <message>
        <source>存为:%1</source>
        <translation>Save as: %1</translation>
    </message>
    <message>
        <source>上一张</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一张</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>合并图像</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>插入</source>
        <translation>Insert</translation>
    </message>
    <message>
        <source>%1之前</source>
        <translation>Before %1</translation>
    </message>
    <message>
        <source>文档写入失败：%1</source>
        <translation>The document could not be written: %1</translation>
    </message>
    <message>
        <source>从文档中删除这一页？</source>
        <translation>Delete this page from the document?</translation>
    </message>
    <message>
        <source>撤销删除</source>
        <translation>Undo delete</translation>
    </message>
</context>
<context>
    <name>velmora::CSettingsPage</name>
    <message>
        <source>请输入一个介于 %1 和 %2 之间的整数。</source>
        <translation>Please enter a whole number between %1 and %2.</translation>
    </message>
    <message>
        <source>请输入一个整数。</source>
        <translation>Please enter a whole number.</translation>
    </message>
</context>
<context>
    <name>velmora::CSystemInfoDialog</name>
    <message>
        <source>设置系统参数</source>
        <translation>System settings</translation>
    </message>
    <message>
        <source>图像参数</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>水印参数</source>
        <translation>Watermark</translation>
    </message>
    <message>
        <source>高级功能</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>默认值</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>人像设备可能被占用，所选分辨率无法启用</source>
        <translation>The portrait camera may be in use; the chosen resolution cannot be used</translation>
    </message>
    <message>
        <source>文档设备可能被占用，所选分辨率无法启用</source>
        <translation>The document camera may be in use; the chosen resolution cannot be used</translation>
    </message>
</context>
<context>
    <name>velmora::CWaterMarkDialog</name>
    <message>
        <source>时间水印</source>
        <translation>Time watermark</translation>
    </message>
    <message>
        <source>自定义水印</source>
        <translation>Custom watermark</translation>
    </message>
    <message>
        <source>左上</source>
        <translation>Top left</translation>
    </message>
    <message>
        <source>右上</source>
        <translation>Top right</translation>
    </message>
    <message>
        <source>左下</source>
        <translation>Bottom left</translation>
    </message>
    <message>
        <source>右下</source>
        <translation>Bottom right</translation>
    </message>
    <message>
        <source>中央</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>红</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>绿</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>蓝</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>白</source>
        <translation>White</translation>
    </message>
    <message>
        <source>黑</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>水印位置</source>
        <translation>Watermark position</translation>
    </message>
    <message>
        <source>水印大小</source>
        <translation>Watermark size</translation>
    </message>
    <message>
        <source>水印颜色</source>
        <translation>Watermark colour</translation>
    </message>
    <message>
        <source>水印透明度</source>
        <translation>Watermark transparency</translation>
    </message>
    <message>
        <source>请命名水印</source>
        <translation>Please enter the watermark text</translation>
    </message>
</context>
<context>
    <name>velmora::RecordCommand</name>
    <message>
        <source>只能录制其中的一个摄像头的视频，请切换到主摄像头或副摄像头！</source>
        <translation>Only one camera&apos;s video can be recorded. Please switch to the main camera or the secondary camera!</translation>
    </message>
    <message>
        <source>文档设备可能被占用，无法打开</source>
        <translation>The document camera may be in use and cannot be opened</translation>
    </message>
    <message>
        <source>人像设备可能被占用，无法打开</source>
        <translation>The portrait camera may be in use and cannot be opened</translation>
    </message>
    <message>
        <source>无法保存录像：%1</source>
        <translation>Cannot save the video: %1</translation>
    </message>
</context>
</TS>
