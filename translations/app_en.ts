<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AboutDlg</name>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>软件版本信息：</source>
        <translation>Software Version:</translation>
    </message>
    <message>
        <source>设备版本信息：</source>
        <translation>Device Version:</translation>
    </message>
    <message>
        <source>设备版本信息：获取设备版本失败</source>
        <translation>Device Version Information : Failed to obtain Device Version</translation>
    </message>
</context>
<context>
    <name>AppData</name>
    <message>
        <source>调音超过限制！</source>
        <translation>Tune over the limit!</translation>
    </message>
    <message>
        <source>文件型号与设备不匹配！</source>
        <translation>The file model does not match the device!</translation>
    </message>
    <message>
        <source>数据已加密！</source>
        <translation>Data encrypted!</translation>
    </message>
    <message>
        <source>该型号不可使用！</source>
        <translation>This model is not available!</translation>
    </message>
    <message>
        <source>设备未连接到电脑！</source>
        <translation>The device is not connected to the computer!</translation>
    </message>
    <message>
        <source>设备被占用！</source>
        <translation>The device is occupied!</translation>
    </message>
    <message>
        <source>超时！</source>
        <translation>Time out!</translation>
    </message>
    <message>
        <source>参数超出范围！</source>
        <translation>Parameters out of range!</translation>
    </message>
    <message>
        <source>不允许的操作！</source>
        <translation>Not allowed operation!</translation>
    </message>
    <message>
        <source>数据校验失败！</source>
        <translation>Data verification failed!</translation>
    </message>
    <message>
        <source>数据错误！</source>
        <translation>Data error!</translation>
    </message>
    <message>
        <source>连接失败，error：-1！</source>
        <translation>Connection failed, error: -1!</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
    <message>
        <source>低电平</source>
        <translation>AUX IN</translation>
    </message>
    <message>
        <source>蓝牙音乐</source>
        <translation>BT Music</translation>
    </message>
    <message>
        <source>高电平</source>
        <translation>Hi.Level</translation>
    </message>
    <message>
        <source>光纤</source>
        <translation>Optic</translation>
    </message>
    <message>
        <source>同轴</source>
        <translation>Coaxial</translation>
    </message>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>蓝牙</source>
        <translation>Bluetooth</translation>
    </message>
    <message>
        <source>收音</source>
        <translation>Radio</translation>
    </message>
    <message>
        <source>手机OTG</source>
        <translation>PHONE OTG</translation>
    </message>
    <message>
        <source>前左全频</source>
        <translation>FL-Full</translation>
    </message>
    <message>
        <source>前左高频</source>
        <translation>FL-Tweeter</translation>
    </message>
    <message>
        <source>前左中频</source>
        <translation>FL-Midrange</translation>
    </message>
    <message>
        <source>前左低频</source>
        <translation>FL-Woofer</translation>
    </message>
    <message>
        <source>前左中高频</source>
        <translation>FL-M&amp;&amp;T</translation>
    </message>
    <message>
        <source>前左中低频</source>
        <translation>FL-M&amp;&amp;WF</translation>
    </message>
    <message>
        <source>前右全频</source>
        <translation>FR-Full</translation>
    </message>
    <message>
        <source>前右高频</source>
        <translation>FR-Tweeter</translation>
    </message>
    <message>
        <source>前右中频</source>
        <translation>FR-Midrange</translation>
    </message>
    <message>
        <source>前右低频</source>
        <translation>FR-Woofer</translation>
    </message>
    <message>
        <source>前右中高频</source>
        <translation>FR-M&amp;&amp;T</translation>
    </message>
    <message>
        <source>前右中低频</source>
        <translation>FR-M&amp;&amp;WF</translation>
    </message>
    <message>
        <source>后左全频</source>
        <translation>RL-Full</translation>
    </message>
    <message>
        <source>后左高频</source>
        <translation>RL-Tweeter</translation>
    </message>
    <message>
        <source>后左中频</source>
        <translation>RL-Midrange</translation>
    </message>
    <message>
        <source>后左低频</source>
        <translation>RL-Woofer</translation>
    </message>
    <message>
        <source>后左中高频</source>
        <translation>RL-M&amp;&amp;T</translation>
    </message>
    <message>
        <source>后左中低频</source>
        <translation>RL-M&amp;&amp;WF</translation>
    </message>
    <message>
        <source>左超低频</source>
        <translation>L-Subwoofer</translation>
    </message>
    <message>
        <source>后右全频</source>
        <translation>RR-Full</translation>
    </message>
    <message>
        <source>后右高频</source>
        <translation>RR-Tweeter</translation>
    </message>
    <message>
        <source>后右中频</source>
        <translation>RR-Midrange</translation>
    </message>
    <message>
        <source>后右低频</source>
        <translation>RR-Woofer</translation>
    </message>
    <message>
        <source>后右中高频</source>
        <translation>RR-M&amp;&amp;T</translation>
    </message>
    <message>
        <source>后右中低频</source>
        <translation>RR-M&amp;&amp;WF</translation>
    </message>
    <message>
        <source>右超低频</source>
        <translation>R-Subwoofer</translation>
    </message>
    <message>
        <source>中置全频</source>
        <translation>C-Full</translation>
    </message>
    <message>
        <source>中置高频</source>
        <translation>C-Tweeter</translation>
    </message>
    <message>
        <source>中置低频</source>
        <translation>C-Woofer</translation>
    </message>
    <message>
        <source>后中置高频</source>
        <translation>RC-Treble</translation>
    </message>
    <message>
        <source>后中置中频</source>
        <translation>RC-Midrange</translation>
    </message>
    <message>
        <source>超低频</source>
        <translation>Subwoofer</translation>
    </message>
    <message>
        <source>左环绕</source>
        <translation>L-Surr</translation>
    </message>
    <message>
        <source>右环绕</source>
        <translation>R-Surr</translation>
    </message>
    <message>
        <source>空</source>
        <translation>Null</translation>
    </message>
</context>
<context>
    <name>BootDefaultSourceDlg</name>
    <message>
        <source>开机默认音源</source>
        <translation>Boot Default Source</translation>
    </message>
</context>
<context>
    <name>BootDefaultSourceDlgClass</name>
    <message>
        <source>开机默认音源</source>
        <translation>Boot Default Source</translation>
    </message>
</context>
<context>
    <name>CarHornWidgetClass</name>
    <message>
        <source>CarHornWidget</source>
        <translation>CarHornWidget</translation>
    </message>
</context>
<context>
    <name>ChannelFrame</name>
    <message>
        <source>空</source>
        <translation>Null</translation>
    </message>
    <message>
        <source>前置</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>后置</source>
        <translation>Rear</translation>
    </message>
    <message>
        <source>中置</source>
        <translation>Center</translation>
    </message>
    <message>
        <source>超低</source>
        <translation>Subwoofer</translation>
    </message>
    <message>
        <source>环绕</source>
        <translation>Surround</translation>
    </message>
    <message>
        <source>左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>高频</source>
        <translation>Tweeter</translation>
    </message>
    <message>
        <source>中频</source>
        <translation>Midrange</translation>
    </message>
    <message>
        <source>低频</source>
        <translation>Woofer</translation>
    </message>
    <message>
        <source>中高频</source>
        <translation>Midrange Tweeter</translation>
    </message>
    <message>
        <source>中低频</source>
        <translation>Midrange Woofer</translation>
    </message>
    <message>
        <source>全频</source>
        <translation>Full</translation>
    </message>
    <message>
        <source>左超低频</source>
        <translation>L-Subwoofer</translation>
    </message>
    <message>
        <source>右超低频</source>
        <translation>R-Subwoofer</translation>
    </message>
    <message>
        <source>超低频</source>
        <translation>Subwoofer</translation>
    </message>
    <message>
        <source>左环绕</source>
        <translation>L-Surr</translation>
    </message>
    <message>
        <source>右环绕</source>
        <translation>R-Surr</translation>
    </message>
    <message>
        <source>后中置高频</source>
        <translation>RC-Treble</translation>
    </message>
    <message>
        <source>后中置中频</source>
        <translation>RC-Midrange</translation>
    </message>
</context>
<context>
    <name>DelayChildWidget</name>
    <message>
        <source>毫秒</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>厘米</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>英寸</source>
        <translation>inch</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>2</source>
        <translation>2</translation>
    </message>
    <message>
        <source>3</source>
        <translation>3</translation>
    </message>
    <message>
        <source>4</source>
        <translation>4</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
</context>
<context>
    <name>DelayDlg</name>
    <message>
        <source>延时</source>
        <translation>Delay</translation>
    </message>
</context>
<context>
    <name>DevSceneDlg</name>
    <message>
        <source>加载机器预置场景</source>
        <translation>Load preset from device</translation>
    </message>
    <message>
        <source>另存为机器预置场景</source>
        <translation>Save preset to device</translation>
    </message>
    <message>
        <source>加载</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>当前场景</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>确定删除场景 %1 吗？删除后无法恢复。</source>
        <translation>Delete preset %1? It cannot be restored.</translation>
    </message>
    <message>
        <source>确定删除场景 %1“%2”吗？删除后无法恢复。</source>
        <translation>Delete preset %1 “%2”? It cannot be restored.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DevSceneDlgClass</name>
    <message>
        <source>机器场景(鼠标右键弹出菜单)</source>
        <translation>Device presets, right-click menu</translation>
    </message>
    <message>
        <source>场景</source>
        <translation>Preset</translation>
    </message>
    <message>
        <source>场景名称</source>
        <translation>Preset name</translation>
    </message>
</context>
<context>
    <name>DynamicBassDlg</name>
    <message>
        <source>动态低音</source>
        <translation>Dynamic Bass</translation>
    </message>
</context>
<context>
    <name>EnterJmValue</name>
    <message>
        <source>EnterJmValue</source>
        <translation>EnterJmValue</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>清除数据</source>
        <translation>Clear Data</translation>
    </message>
    <message>
        <source>解密</source>
        <translation>Decryption</translation>
    </message>
    <message>
        <source>加密</source>
        <translation>Encryption</translation>
    </message>
    <message>
        <source>请输入六位字符</source>
        <translation>Please enter six characters</translation>
    </message>
    <message>
        <source>加密失败</source>
        <translation>Encryption failure</translation>
    </message>
    <message>
        <source>密码错误</source>
        <translation>Wrong Password</translation>
    </message>
    <message>
        <source>输入六位密码</source>
        <translation>Six-character password</translation>
    </message>
    <message>
        <source>再次输入密码</source>
        <translation>The password again</translation>
    </message>
    <message>
        <source>两次输入的密码不一致</source>
        <translation>The two entries differ</translation>
    </message>
</context>
<context>
    <name>EqCtrlWidget</name>
    <message>
        <source>EqCtrlWidget</source>
        <translation>EqCtrlWidget</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>PEAK</source>
        <translation>PEAK</translation>
    </message>
    <message>
        <source>AP1</source>
        <translation>AP1</translation>
    </message>
    <message>
        <source>AP2</source>
        <translation>AP2</translation>
    </message>
    <message>
        <source>LS1</source>
        <translation>LS1</translation>
    </message>
    <message>
        <source>HS1</source>
        <translation>HS1</translation>
    </message>
</context>
<context>
    <name>FactorySettingDlg</name>
    <message>
        <source>恢复出厂设置</source>
        <translation>Reset Factory</translation>
    </message>
</context>
<context>
    <name>FactorySettingDlgClass</name>
    <message>
        <source>是否确认恢复出厂设置！</source>
        <translation>Confirm Restore Factory Settings!</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>InputVolChildWidget</name>
    <message>
        <source>光纤&amp;同轴</source>
        <translation>OPT&amp;COAX</translation>
    </message>
</context>
<context>
    <name>InputVolDlg</name>
    <message>
        <source>输入音量</source>
        <translation>Input Volume</translation>
    </message>
</context>
<context>
    <name>JMScreenDlg</name>
    <message>
        <source>JMScreenDlg</source>
        <translation>JMScreenDlg</translation>
    </message>
    <message>
        <source>数据已加密</source>
        <translation>Data encrypted</translation>
    </message>
</context>
<context>
    <name>LinkProcessDlg</name>
    <message>
        <source>正在加载设备场景</source>
        <translation>Loading preset to device</translation>
    </message>
    <message>
        <source>正在加载电脑场景文件</source>
        <translation>Loading preset file to device</translation>
    </message>
    <message>
        <source>正在保存当前场景到电脑</source>
        <translation>Saving current preset file to PC</translation>
    </message>
    <message>
        <source>正在向设备写入场景数据</source>
        <translation>Writing all presets file to device</translation>
    </message>
    <message>
        <source>正在保存整机场景</source>
        <translation>Saving all presets file to PC</translation>
    </message>
    <message>
        <source>正在恢复出厂设置</source>
        <translation>Restoring factory settings</translation>
    </message>
    <message>
        <source>正在从设备读取场景数据</source>
        <translation>Loading device data</translation>
    </message>
</context>
<context>
    <name>LinkProcessDlgClass</name>
    <message>
        <source>LinkProcessDlg</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>正在连接设备，请稍侯。</source>
        <translation>Connecting to the device, please wait</translation>
    </message>
</context>
<context>
    <name>MatrixChildCtrlWidgetClass</name>
    <message>
        <source>ON</source>
        <translation>ON</translation>
    </message>
</context>
<context>
    <name>MatrixSettingDlg</name>
    <message>
        <source>混音</source>
        <translation>Mixer</translation>
    </message>
    <message>
        <source>高输入</source>
        <translation>High-level input</translation>
    </message>
    <message>
        <source>输出通道</source>
        <translation>Output channel</translation>
    </message>
</context>
<context>
    <name>ModelSelectDlg</name>
    <message>
        <source>型号选择</source>
        <translation>Model Selection</translation>
    </message>
</context>
<context>
    <name>ModelSelectDlgClass</name>
    <message>
        <source>ModelSelectDlg</source>
        <translation>ModelSelectDlg</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>MyComboBoxDlg</name>
    <message>
        <source>提示</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>按键冲突是否保留</source>
        <translation>Whether to retain key conflict</translation>
    </message>
    <message>
        <source>保留</source>
        <translation>keep</translation>
    </message>
    <message>
        <source>不保留</source>
        <translation>do not keep</translation>
    </message>
    <message>
        <source>是否确认清除所有</source>
        <translation>Confirm whether to clear all</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>配置未保存，是否退出</source>
        <translation>Whether to exit if the configuration is not saved</translation>
    </message>
</context>
<context>
    <name>MyLineEdit</name>
    <message>
        <source>请输入六位字符</source>
        <translation>Please enter six characters</translation>
    </message>
    <message>
        <source>加密失败</source>
        <translation>Encryption failure</translation>
    </message>
    <message>
        <source>密码错误</source>
        <translation>Wrong Password</translation>
    </message>
    <message>
        <source>两次输入的密码不一致</source>
        <translation>The two entries differ</translation>
    </message>
</context>
<context>
    <name>NoDevInfoDlg</name>
    <message>
        <source>提示</source>
        <translation>Info</translation>
    </message>
</context>
<context>
    <name>NoDevInfoDlgClass</name>
    <message>
        <source>未连接到设备！</source>
        <translation>Device is not connected!</translation>
    </message>
</context>
<context>
    <name>NoisegateDlg</name>
    <message>
        <source>噪音门</source>
        <translation>Noise Gate</translation>
    </message>
</context>
<context>
    <name>NoisegateDlgClass</name>
    <message>
        <source>噪声门</source>
        <translation>Noise Gate</translation>
    </message>
</context>
<context>
    <name>OutLinkedDlg</name>
    <message>
        <source>输出联调</source>
        <translation>Link Output</translation>
    </message>
</context>
<context>
    <name>OutLinkedDlgClass</name>
    <message>
        <source>OutLinkedDlg</source>
        <translation>OutLinkedDlg</translation>
    </message>
    <message>
        <source>从左复制到右</source>
        <translation>Copy from left to right</translation>
    </message>
    <message>
        <source>从右复制到左</source>
        <translation>Copy from right to left</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>OutResetDlg</name>
    <message>
        <source>重置输出</source>
        <translation>Reset Output</translation>
    </message>
</context>
<context>
    <name>OutResetDlgClass</name>
    <message>
        <source>OutResetDlg</source>
        <translation>OutResetDlg</translation>
    </message>
    <message>
        <source>输出配置清空或恢复默认</source>
        <translation>The output map emptied or restore default</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Emptied</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PowerOn_OffDlg</name>
    <message>
        <source>开关机延时</source>
        <translation>On_Off Delay</translation>
    </message>
    <message>
        <source>开机延时（单位：s）</source>
        <translation>Turning On Delay (unit: s)</translation>
    </message>
    <message>
        <source>关机延时（单位：s）</source>
        <translation>Shutdown Delay (unit: s)</translation>
    </message>
</context>
<context>
    <name>PowerSaveDlg</name>
    <message>
        <source>省电模式</source>
        <translation>Power Saving Mode</translation>
    </message>
</context>
<context>
    <name>PowerSaveDlgClass</name>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
</context>
<context>
    <name>QuelmoAudio</name>
    <message>
        <source>高通</source>
        <translation>High-Pass</translation>
    </message>
    <message>
        <source>低通</source>
        <translation>Low-Pass</translation>
    </message>
    <message>
        <source>正在连接</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Unconnected</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>解密</source>
        <translation>Decryption</translation>
    </message>
    <message>
        <source>加密</source>
        <translation>Encryption</translation>
    </message>
    <message>
        <source>加载 机器预置场景</source>
        <translation>Load Preset from Device</translation>
    </message>
    <message>
        <source>另存为 机器预置场景</source>
        <translation>Save Preset to Device</translation>
    </message>
    <message>
        <source>加载 电脑上场景文件</source>
        <translation>Load All Presets File from PC</translation>
    </message>
    <message>
        <source>另存为 电脑上场景文件</source>
        <translation>Save All Presets File to PC</translation>
    </message>
    <message>
        <source>加载 整机场景</source>
        <translation>Load All Presets from PC</translation>
    </message>
    <message>
        <source>保存 整机场景</source>
        <translation>Save All Presets to PC</translation>
    </message>
    <message>
        <source>倒车音量</source>
        <translation>Reversing Volume</translation>
    </message>
    <message>
        <source>人声增强</source>
        <translation>Vocal Enhancement</translation>
    </message>
    <message>
        <source>动态低音</source>
        <translation>Dynamic Bass</translation>
    </message>
    <message>
        <source>噪声门</source>
        <translation>Noise Gate</translation>
    </message>
    <message>
        <source>方向盘学习</source>
        <translation>Steering Wheel Control</translation>
    </message>
    <message>
        <source>恢复出厂设置</source>
        <translation>Reset Factory</translation>
    </message>
    <message>
        <source>输入音量</source>
        <translation>Input Volume</translation>
    </message>
    <message>
        <source>开机默认音源</source>
        <translation>Boot Default Source</translation>
    </message>
    <message>
        <source>主音源衰减比例</source>
        <translation>Master SRC Attenuation Ratio</translation>
    </message>
    <message>
        <source>开关机延时</source>
        <translation>On-Off Delay</translation>
    </message>
    <message>
        <source>省电模式</source>
        <translation>Power Saving Mode</translation>
    </message>
    <message>
        <source>固件升级</source>
        <translation>Firmware Upgrade</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>未连接到设备！</source>
        <translation>Device is not connected!</translation>
    </message>
    <message>
        <source>选择打开的场景文件</source>
        <translation>Choose Preset File</translation>
    </message>
    <message>
        <source>场景文件 (*.tqc)</source>
        <translation>preset file(*.tqc)</translation>
    </message>
    <message>
        <source>保存场景文件</source>
        <translation>Save Preset file</translation>
    </message>
    <message>
        <source>选择打开的整机场景文件</source>
        <translation>Choose Device All Presets</translation>
    </message>
    <message>
        <source>场景文件 (*.tqw)</source>
        <translation>device all presets file(*.tqw)</translation>
    </message>
    <message>
        <source>保存整机场景文件</source>
        <translation>Save All Presets to PC</translation>
    </message>
    <message>
        <source>场景文件 (*.tqw);;所有文件(*.*)</source>
        <translation>Scene file (*.tqw);; All files(*.*)</translation>
    </message>
    <message>
        <source>反相</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>正相</source>
        <translation>0°</translation>
    </message>
    <message>
        <source>没有可联调声道</source>
        <translation>No channels to link!</translation>
    </message>
    <message>
        <source>参量均衡</source>
        <translation>PEQ</translation>
    </message>
    <message>
        <source>图示均衡</source>
        <translation>GEQ</translation>
    </message>
    <message>
        <source>直通均衡</source>
        <translation>EQ Bypass</translation>
    </message>
    <message>
        <source>恢复均衡</source>
        <translation>EQ Restore</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
    <message>
        <source>线性相位</source>
        <translation>Linear Phase</translation>
    </message>
    <message>
        <source>未检测到USB</source>
        <translation>USB is not detected</translation>
    </message>
    <message>
        <source>未检测到外置蓝牙</source>
        <translation>Ext BT is not detected</translation>
    </message>
    <message>
        <source>未检测到手机OTG</source>
        <translation>PHONE OTG is not detected</translation>
    </message>
    <message>
        <source>数据已加密</source>
        <translation>Data encrypted</translation>
    </message>
    <message>
        <source>连接失败，error：%1！</source>
        <translation>Connection failed, error: %1!</translation>
    </message>
    <message>
        <source>已找到处理器，但无法打开：%1</source>
        <translation>The processor was found but could not be opened: %1</translation>
    </message>
    <message>
        <source>请在终端中运行下面的命令安装 udev 规则，然后重新插入处理器：</source>
        <translation>Run the command below in a terminal to install the udev rule, then plug the processor in again:</translation>
    </message>
    <message>
        <source>处理器没有应答。</source>
        <translation>The processor did not answer.</translation>
    </message>
    <message>
        <source>按“%1”按钮可再次连接。</source>
        <translation>Press the “%1” button to link again.</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>The file %1 could not be written: %2</translation>
    </message>
    <message>
        <source>无法读取文件 %1：%2</source>
        <translation>The file %1 could not be read: %2</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>没有访问权限</source>
        <translation>permission is denied</translation>
    </message>
    <message>
        <source>没有这个文件或文件夹</source>
        <translation>there is no such file or folder</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>there is no space left on the disk</translation>
    </message>
    <message>
        <source>文件系统是只读的</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>这不是普通文件（而是管道、设备或套接字）</source>
        <translation>it is not a regular file but a pipe, a device or a socket</translation>
    </message>
    <message>
        <source>这是一个符号链接</source>
        <translation>it is a symbolic link</translation>
    </message>
    <message>
        <source>该文件属于其他用户</source>
        <translation>it belongs to another user</translation>
    </message>
    <message>
        <source>场景文件 %1 是空的。</source>
        <translation>The scene file %1 is empty.</translation>
    </message>
    <message>
        <source>文件 %1 太大，不是场景文件。</source>
        <translation>The file %1 is too large to be a scene file.</translation>
    </message>
    <message>
        <source>文件 %1 不是场景文件。</source>
        <translation>The file %1 is not a scene file.</translation>
    </message>
    <message>
        <source>%1 是当前设置的场景文件，请用“%2”加载。</source>
        <translation>%1 is a scene file of the current settings. Load it with &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>%1 是整机场景文件，请用“%2”加载。</source>
        <translation>%1 is a scene file of the whole device. Load it with &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>%1 是型号 %2 的场景文件，不能加载到 %3。</source>
        <translation>%1 is a scene file of the model %2 and cannot be loaded into the %3.</translation>
    </message>
    <message>
        <source>场景文件 %1 已损坏（校验和不符）。</source>
        <translation>The scene file %1 is damaged: its checksum does not match.</translation>
    </message>
    <message>
        <source>场景文件 %1 已损坏（数据包无效），未向设备发送任何数据。</source>
        <translation>The scene file %1 is damaged (its packets are not valid); nothing was sent to the device.</translation>
    </message>
    <message>
        <source>场景文件 %1 没有保存：处理器没有应答，未写入任何内容。</source>
        <translation>The scene file %1 was not saved: the processor did not answer, and nothing was written.</translation>
    </message>
    <message>
        <source>高通已限制在低通频率 %1 Hz</source>
        <translation>High-pass held at the low-pass frequency, %1 Hz</translation>
    </message>
    <message>
        <source>低通已限制在高通频率 %1 Hz</source>
        <translation>Low-pass held at the high-pass frequency, %1 Hz</translation>
    </message>
    <message>
        <source>恢复出厂设置没有完成：不知道处理器的数据是否已清除。请重新连接处理器，再恢复一次出厂设置。</source>
        <translation>The factory reset did not finish: it is not known whether the processor's data was cleared. Link the processor again and reset it once more.</translation>
    </message>
    <message>
        <source>场景文件 %1 只加载了一部分：请再加载一次。在此之前处理器可能只有该场景的部分设置。</source>
        <translation>The scene file %1 was only partly loaded: load it again. Until then the processor may hold only part of the scene.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>是</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>否</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>切换到图示均衡将替换当前输出的参量均衡频段，是否继续？</source>
        <translation>Switching to GEQ replaces the parametric EQ bands of this output. Continue?</translation>
    </message>
    <message>
        <source>超出范围，已取最大值 %1</source>
        <translation>Beyond the range: set to the maximum, %1</translation>
    </message>
    <message>
        <source>超出范围，已取最小值 %1</source>
        <translation>Beyond the range: set to the minimum, %1</translation>
    </message>
</context>
<context>
    <name>QuelmoAudioClass</name>
    <message>
        <source>QuelmoAudio</source>
        <translation>QuelmoAudio</translation>
    </message>
    <message>
        <source>BKT917</source>
        <translation>BKT917</translation>
    </message>
    <message>
        <source>场景</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Option</translation>
    </message>
    <message>
        <source>音效</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>延时</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>混音</source>
        <translation>Mixer</translation>
    </message>
    <message>
        <source>主音源</source>
        <translation>Master Source</translation>
    </message>
    <message>
        <source>重置输出</source>
        <translation>Reset Output</translation>
    </message>
    <message>
        <source>输出联调</source>
        <translation>Link Output</translation>
    </message>
    <message>
        <source>总音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>dB</source>
        <translation>dB</translation>
    </message>
    <message>
        <source>混音音源</source>
        <translation>Mix Source</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Unconnected</translation>
    </message>
    <message>
        <source>正相</source>
        <translation>0°</translation>
    </message>
    <message>
        <source>相位角度</source>
        <translation>Phase</translation>
    </message>
    <message>
        <source>°</source>
        <translation>°</translation>
    </message>
    <message>
        <source>频率</source>
        <translation>Freq</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>巴特沃斯</source>
        <translation>Butterworth</translation>
    </message>
    <message>
        <source>贝塞尔</source>
        <translation>Bessel</translation>
    </message>
    <message>
        <source>宁克-锐</source>
        <translation>Linkwitz-Riley</translation>
    </message>
    <message>
        <source>斜率</source>
        <translation>Slope</translation>
    </message>
    <message>
        <source>6dB/Oct</source>
        <translation>6dB/Oct</translation>
    </message>
    <message>
        <source>12dB/Oct</source>
        <translation>12dB/Oct</translation>
    </message>
    <message>
        <source>18dB/Oct</source>
        <translation>18dB/Oct</translation>
    </message>
    <message>
        <source>24dB/Oct</source>
        <translation>24dB/Oct</translation>
    </message>
    <message>
        <source>30dB/Oct</source>
        <translation>30dB/Oct</translation>
    </message>
    <message>
        <source>36dB/Oct</source>
        <translation>36dB/Oct</translation>
    </message>
    <message>
        <source>42dB/Oct</source>
        <translation>42dB/Oct</translation>
    </message>
    <message>
        <source>48dB/Oct</source>
        <translation>48dB/Oct</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
    <message>
        <source>图示均衡</source>
        <translation>GEQ</translation>
    </message>
    <message>
        <source>重置均衡</source>
        <translation>EQ Reset</translation>
    </message>
    <message>
        <source>恢复均衡</source>
        <translation>EQ Restore</translation>
    </message>
    <message>
        <source>CH1</source>
        <translation>CH1</translation>
    </message>
    <message>
        <source>CH2</source>
        <translation>CH2</translation>
    </message>
    <message>
        <source>CH3</source>
        <translation>CH3</translation>
    </message>
    <message>
        <source>CH4</source>
        <translation>CH4</translation>
    </message>
    <message>
        <source>CH5</source>
        <translation>CH5</translation>
    </message>
    <message>
        <source>CH6</source>
        <translation>CH6</translation>
    </message>
    <message>
        <source>CH7</source>
        <translation>CH7</translation>
    </message>
    <message>
        <source>CH8</source>
        <translation>CH8</translation>
    </message>
    <message>
        <source>CH9</source>
        <translation>CH9</translation>
    </message>
    <message>
        <source>CH10</source>
        <translation>CH10</translation>
    </message>
    <message>
        <source>CH11</source>
        <translation>CH11</translation>
    </message>
    <message>
        <source>CH12</source>
        <translation>CH12</translation>
    </message>
    <message>
        <source>CH13</source>
        <translation>CH13</translation>
    </message>
    <message>
        <source>CH14</source>
        <translation>CH14</translation>
    </message>
    <message>
        <source>CH15</source>
        <translation>CH15</translation>
    </message>
    <message>
        <source>CH16</source>
        <translation>CH16</translation>
    </message>
    <message>
        <source>标号</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Q值</source>
        <translation>Q</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>直通</source>
        <translation>Pass</translation>
    </message>
</context>
<context>
    <name>RenameDlg</name>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>名称只能包含字母、数字和汉字，最多 20 个字母或 10 个汉字。</source>
        <translation>A name holds letters, digits and Chinese characters only: at most 20 letters or 10 Chinese characters.</translation>
    </message>
    <message>
        <source>空格、连字符等符号不能保存，已去掉；名称将按框中所示保存。</source>
        <translation>Spaces, hyphens and other marks cannot be stored and were dropped; the name is saved as the field shows it.</translation>
    </message>
</context>
<context>
    <name>RenameDlgClass</name>
    <message>
        <source>场景名称</source>
        <translation>Preset name</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ResetEqPassDlg</name>
    <message>
        <source>提示</source>
        <translation>Info</translation>
    </message>
</context>
<context>
    <name>ResetEqPassDlgClass</name>
    <message>
        <source>ResetEqPassDlg</source>
        <translation>ResetEqPassDlg</translation>
    </message>
    <message>
        <source>是否复位eq？</source>
        <translation>Whether to reset EQ?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>否</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>RestoreBalance</name>
    <message>
        <source>提示</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>是否改为直通均衡？</source>
        <translation>Whether to change to EQ Bypass?</translation>
    </message>
    <message>
        <source>是否改为恢复均衡？</source>
        <translation>Whether to change to EQ Restore?</translation>
    </message>
</context>
<context>
    <name>RestoreBalanceClass</name>
    <message>
        <source>RestoreBalance</source>
        <translation>RestoreBalance</translation>
    </message>
    <message>
        <source>是否改为恢复均衡？</source>
        <translation>Whether to change to EQ Restore?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>否</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SRCattenuationDlg</name>
    <message>
        <source>主音源衰减比例</source>
        <translation>Master SRC Attenuation Ratio</translation>
    </message>
</context>
<context>
    <name>SRCattenuationDlgClass</name>
    <message>
        <source>主音源衰减比例</source>
        <translation>Master SRC Attenuation Ratio</translation>
    </message>
</context>
<context>
    <name>SteeringWheelControlDlg</name>
    <message>
        <source>请按下需要学习的物理按键</source>
        <translation>Please press the physical button that needs to be learned</translation>
    </message>
    <message>
        <source>已学习</source>
        <translation>Learned</translation>
    </message>
    <message>
        <source>未学习</source>
        <translation>Not learned</translation>
    </message>
    <message>
        <source>正在学习</source>
        <translation>Learning</translation>
    </message>
    <message>
        <source>学习失败</source>
        <translation>Learning failure</translation>
    </message>
    <message>
        <source>按键冲突</source>
        <translation>Key clash</translation>
    </message>
</context>
<context>
    <name>SteeringWheelControlDlgClass</name>
    <message>
        <source>方向盘学习</source>
        <translation>Steering Wheel Control</translation>
    </message>
    <message>
        <source>模式选择</source>
        <translation>Mode Select</translation>
    </message>
    <message>
        <source>SWC</source>
        <translation>SWC</translation>
    </message>
    <message>
        <source>播放/暂停</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>上一曲</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一曲</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>音量加</source>
        <translation>Volume up</translation>
    </message>
    <message>
        <source>音量减</source>
        <translation>Volume down</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>音源切换</source>
        <translation>Switch audio source</translation>
    </message>
    <message>
        <source>已学习</source>
        <translation>Learned</translation>
    </message>
    <message>
        <source>清除所有</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>UnsentWrites</name>
    <message>
        <source>输出%1 第%2段均衡 %3 Hz，Q %4，%5 dB</source>
        <translation>Output %1 EQ band %2: %3 Hz, Q %4, %5 dB</translation>
    </message>
    <message>
        <source>输出%1 高通 关</source>
        <translation>Output %1 high-pass off</translation>
    </message>
    <message>
        <source>输出%1 低通 关</source>
        <translation>Output %1 low-pass off</translation>
    </message>
    <message>
        <source>输出%1 高通 %2 Hz，%3，%4dB/Oct</source>
        <translation>Output %1 high-pass %2 Hz, %3, %4dB/Oct</translation>
    </message>
    <message>
        <source>输出%1 低通 %2 Hz，%3，%4dB/Oct</source>
        <translation>Output %1 low-pass %2 Hz, %3, %4dB/Oct</translation>
    </message>
    <message>
        <source>巴特沃斯</source>
        <translation>Butterworth</translation>
    </message>
    <message>
        <source>贝塞尔</source>
        <translation>Bessel</translation>
    </message>
    <message>
        <source>宁克-锐</source>
        <translation>Linkwitz-Riley</translation>
    </message>
    <message>
        <source>线性相位</source>
        <translation>Linear Phase</translation>
    </message>
    <message>
        <source>输出%1 均衡开</source>
        <translation>Output %1 equaliser on</translation>
    </message>
    <message>
        <source>输出%1 均衡旁通</source>
        <translation>Output %1 equaliser bypassed</translation>
    </message>
    <message>
        <source>%1 未发送：与处理器的连接已断开。</source>
        <translation>%1 was not sent: the link to the processor was lost.</translation>
    </message>
    <message>
        <source>%1 未发送：断开连接前处理器没有应答。</source>
        <translation>%1 was not sent: the processor did not answer before the link was closed.</translation>
    </message>
    <message>
        <source>以下设置未发送：与处理器的连接已断开。</source>
        <translation>These settings were not sent: the link to the processor was lost.</translation>
    </message>
    <message>
        <source>以下设置未发送：断开连接前处理器没有应答。</source>
        <translation>These settings were not sent: the processor did not answer before the link was closed.</translation>
    </message>
    <message>
        <source>%1 可能未到达处理器：与处理器的连接已断开。</source>
        <translation>%1 may not have reached the processor: the link to the processor was lost.</translation>
    </message>
    <message>
        <source>%1 可能未到达处理器：断开连接前处理器没有应答。</source>
        <translation>%1 may not have reached the processor: the processor did not answer before the link was closed.</translation>
    </message>
    <message>
        <source>以下设置可能未到达处理器：与处理器的连接已断开。</source>
        <translation>These settings may not have reached the processor: the link to the processor was lost.</translation>
    </message>
    <message>
        <source>以下设置可能未到达处理器：断开连接前处理器没有应答。</source>
        <translation>These settings may not have reached the processor: the processor did not answer before the link was closed.</translation>
    </message>
    <message>
        <source>“%1”窗口已关闭，因为与处理器的连接已断开。</source>
        <translation>The “%1” window was closed because the link to the processor was lost.</translation>
    </message>
    <message>
        <source>以下窗口已关闭，因为与处理器的连接已断开：%1</source>
        <translation>These windows were closed because the link to the processor was lost: %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>输出%1 相位 %2°</source>
        <translation>Output %1 phase %2°</translation>
    </message>
    <message>
        <source>输出%1 均衡模式 %2</source>
        <translation>Output %1 equaliser mode %2</translation>
    </message>
    <message>
        <source>输出%1 均衡复位</source>
        <translation>Output %1 equaliser reset</translation>
    </message>
    <message>
        <source>输出%1 扬声器 %2</source>
        <translation>Output %1 speaker %2</translation>
    </message>
    <message>
        <source>清除所有输出的扬声器</source>
        <translation>Speakers of all outputs cleared</translation>
    </message>
    <message>
        <source>所有输出恢复默认扬声器</source>
        <translation>Default speakers of all outputs</translation>
    </message>
    <message>
        <source>输出联调 关</source>
        <translation>Output link off</translation>
    </message>
    <message>
        <source>输出联调 开</source>
        <translation>Output link on</translation>
    </message>
    <message>
        <source>输出%1 的设置复制到输出%2</source>
        <translation>Output %1 copied to output %2</translation>
    </message>
    <message>
        <source>混音源 %1</source>
        <translation>Mix source %1</translation>
    </message>
    <message>
        <source>主音源 %1</source>
        <translation>Master source %1</translation>
    </message>
    <message>
        <source>输出%1 延时 %2 ms</source>
        <translation>Output %1 delay %2 ms</translation>
    </message>
    <message>
        <source>输出%1 的延时</source>
        <translation>Delay of outputs %1</translation>
    </message>
    <message>
        <source>%1 混音矩阵 输入%2 到输出%3</source>
        <translation>%1 mixer input %2 to output %3</translation>
    </message>
    <message>
        <source>%1 关</source>
        <translation>%1 off</translation>
    </message>
    <message>
        <source>输出%1 %2</source>
        <translation>Output %1 %2</translation>
    </message>
    <message>
        <source>增益 %1 dB</source>
        <translation>gain %1 dB</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>muted</translation>
    </message>
    <message>
        <source>取消静音</source>
        <translation>unmuted</translation>
    </message>
    <message>
        <source>反相</source>
        <translation>phase inverted</translation>
    </message>
    <message>
        <source>正相</source>
        <translation>phase not inverted</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>总音量 %1</source>
        <translation>Master volume %1</translation>
    </message>
    <message>
        <source>%1 输入音量 %2</source>
        <translation>%1 input volume %2</translation>
    </message>
    <message>
        <source>主音源衰减比例 %1</source>
        <translation>Master source attenuation ratio %1</translation>
    </message>
    <message>
        <source>省电模式 开，%1 秒</source>
        <translation>Power saving mode on, %1 s</translation>
    </message>
    <message>
        <source>省电模式 关</source>
        <translation>Power saving mode off</translation>
    </message>
    <message>
        <source>噪声门 %1</source>
        <translation>Noise gate %1</translation>
    </message>
    <message>
        <source>动态低音 开</source>
        <translation>Dynamic bass on</translation>
    </message>
    <message>
        <source>动态低音 关</source>
        <translation>Dynamic bass off</translation>
    </message>
    <message>
        <source>开机默认音源 %1</source>
        <translation>Boot default source %1</translation>
    </message>
    <message>
        <source>开机延时 %1 秒</source>
        <translation>Power-on delay %1 s</translation>
    </message>
    <message>
        <source>关机延时 %1 秒</source>
        <translation>Power-off delay %1 s</translation>
    </message>
    <message>
        <source>倒车音量 %1%</source>
        <translation>Reversing volume %1%</translation>
    </message>
    <message>
        <source>人声增强 %1</source>
        <translation>Vocal enhancement %1</translation>
    </message>
</context>
<context>
    <name>UpgradeDlg</name>
    <message>
        <source>获取设备版本信息失败</source>
        <translation>Failed to read the device version</translation>
    </message>
    <message>
        <source>选择固件文件</source>
        <translation>Choose firmware file</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>正在升级</source>
        <translation>Upgrading</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>它不是固件文件</source>
        <translation>it is not a firmware image</translation>
    </message>
    <message>
        <source>文件过大（%1 字节，固件文件最多 %2 字节）</source>
        <translation>it is too large (%1 bytes; a firmware image has at most %2)</translation>
    </message>
    <message>
        <source>无法读取该文件（%1）</source>
        <translation>it cannot be read (%1)</translation>
    </message>
    <message>
        <source>文件已损坏（长度或校验和不符）</source>
        <translation>it is damaged (its length or checksum is wrong)</translation>
    </message>
    <message>
        <source>它是型号 %1 的固件，当前型号为 %2</source>
        <translation>it is firmware for the %1, and the current model is the %2</translation>
    </message>
    <message>
        <source>未采用固件文件 %1：%2。</source>
        <translation>The firmware file %1 was not taken: %2.</translation>
    </message>
</context>
<context>
    <name>UpgradeDlgClass</name>
    <message>
        <source>UpgradeDlg</source>
        <translation>UpgradeDlg</translation>
    </message>
    <message>
        <source>固件升级</source>
        <translation>Firmware upgrade</translation>
    </message>
    <message>
        <source>选择固件</source>
        <translation>Choose firmware</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>升级将清除机器参数，请升级前保存整机场景。</source>
        <translation>The upgrade clears the device&apos;s parameters; save the whole-device scene before upgrading</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>升级过程中请勿退出！</source>
        <translation>Do not exit during the upgrade</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>XoverLab</name>
    <message>
        <source>高通</source>
        <translation>Hi-Pass</translation>
    </message>
</context>
</TS>
