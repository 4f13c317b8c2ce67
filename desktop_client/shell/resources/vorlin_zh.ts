<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Application</name>
    <message>
        <source>VorlinDesk</source>
        <translation>沃林课堂</translation>
    </message>
</context>
<context>
    <name>ExpiredMark</name>
    <message>
        <source>Expired</source>
        <translation>已过期</translation>
    </message>
</context>
<context>
    <name>LiveCourseDelegate</name>
    <message>
        <source>delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>remove hide</source>
        <translation>取消隐藏</translation>
    </message>
    <message>
        <source>topping</source>
        <translation>置顶</translation>
    </message>
    <message>
        <source>remove topping</source>
        <translation>取消置顶</translation>
    </message>
    <message>
        <source>Keep learning</source>
        <translation>继续学习</translation>
    </message>
    <message>
        <source>Enter live</source>
        <translation>进入直播</translation>
    </message>
    <message>
        <source>Load more</source>
        <translation>点击加载更多</translation>
    </message>
    <message>
        <source>offline school</source>
        <translation>线下课程</translation>
    </message>
    <message>
        <source>valid until</source>
        <translation>有效期至</translation>
    </message>
    <message>
        <source>Learning as you go %1 days</source>
        <translation>有效期%1天</translation>
    </message>
    <message>
        <source>class hour</source>
        <translation>课时</translation>
    </message>
    <message>
        <source>Living</source>
        <translation>正在直播</translation>
    </message>
    <message>
        <source>Soon live</source>
        <translation>即将直播</translation>
    </message>
    <message>
        <source>Today live</source>
        <translation>今日直播</translation>
    </message>
    <message>
        <source>Live notice</source>
        <translation>直播预报</translation>
    </message>
    <message>
        <source>Live broadcast</source>
        <translation>直播中</translation>
    </message>
    <message>
        <source>Live no started</source>
        <translation>直播未开始</translation>
    </message>
</context>
<context>
    <name>LiveEvaluationDelegate</name>
    <message>
        <source>Load more</source>
        <translation>点击加载更多</translation>
    </message>
    <message>
        <source>teacher reply</source>
        <translation>老师回复</translation>
    </message>
    <message>
        <source>hot</source>
        <translation>热门</translation>
    </message>
    <message>
        <source>...</source>
        <translation>…</translation>
    </message>
</context>
<context>
    <name>LiveLessonDelegate</name>
    <message>
        <source>latestLive</source>
        <translation>最近直播</translation>
    </message>
    <message>
        <source>all(%1)</source>
        <translation>全部（%1）</translation>
    </message>
    <message>
        <source>video(%1)</source>
        <translation>视频（%1）</translation>
    </message>
    <message>
        <source>live(%1)</source>
        <translation>直播（%1）</translation>
    </message>
    <message>
        <source>playback(%1)</source>
        <translation>回放（%1）</translation>
    </message>
    <message>
        <source>paper(%1)</source>
        <translation>试卷（%1）</translation>
    </message>
    <message>
        <source>live_outer(%1)</source>
        <translation>外部直播（%1）</translation>
    </message>
    <message>
        <source>courseware_pack(%1)</source>
        <translation>课件包（%1）</translation>
    </message>
    <message>
        <source>live_offline(%1)</source>
        <translation>面授（%1）</translation>
    </message>
    <message>
        <source>article(%1)</source>
        <translation>文章（%1）</translation>
    </message>
    <message>
        <source>data(%1)</source>
        <translation>资料（%1）</translation>
    </message>
    <message>
        <source>other(%1)</source>
        <translation>其他（%1）</translation>
    </message>
    <message>
        <source>num%1chapter</source>
        <translation>第%1章</translation>
    </message>
    <message>
        <source>num%1unit</source>
        <translation>第%1节</translation>
    </message>
    <message>
        <source>study end</source>
        <translation>已学完</translation>
    </message>
    <message>
        <source>Enter live</source>
        <translation>进入直播</translation>
    </message>
    <message>
        <source>Soon live</source>
        <translation>即将直播</translation>
    </message>
    <message>
        <source>live no start</source>
        <translation>直播未开始</translation>
    </message>
    <message>
        <source>live end</source>
        <translation>直播已结束</translation>
    </message>
    <message>
        <source>Go website study</source>
        <translation>去网站学习</translation>
    </message>
    <message>
        <source>Download now</source>
        <translation>立即下载</translation>
    </message>
</context>
<context>
    <name>VeskAppSettingWidget</name>
    <message>
        <source>customer service telephone number</source>
        <translation>400-000-0000</translation>
    </message>
    <message>
        <source>feedback prompt</source>
        <translation>感谢您使用沃林课堂！如果您对我们的课程或客户端有任何意见和建议，欢迎告诉我们。</translation>
    </message>
    <message>
        <source>Basic information</source>
        <translation>基本信息</translation>
    </message>
    <message>
        <source>Contact Customer Service</source>
        <translation>联系客服</translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation>意见反馈</translation>
    </message>
    <message>
        <source>About us</source>
        <translation>关于我们</translation>
    </message>
    <message>
        <source>portrait</source>
        <translation>头像</translation>
    </message>
    <message>
        <source>modify&gt;</source>
        <translation>修改&gt;</translation>
    </message>
    <message>
        <source>nickname</source>
        <translation>昵称</translation>
    </message>
    <message>
        <source>phhone</source>
        <translation>手机号</translation>
    </message>
    <message>
        <source>modify password</source>
        <translation>修改密码</translation>
    </message>
    <message>
        <source>modify</source>
        <translation>修改</translation>
    </message>
    <message>
        <source>Telephone consultation:</source>
        <translation>电话咨询：</translation>
    </message>
    <message>
        <source>Looking forward to your voice:</source>
        <translation>期待你的声音：</translation>
    </message>
    <message>
        <source>click to check</source>
        <translation>点击查看</translation>
    </message>
    <message>
        <source>&lt;user_agreement&gt;</source>
        <translation>《用户协议》</translation>
    </message>
    <message>
        <source>and</source>
        <translation>及</translation>
    </message>
    <message>
        <source>&lt;privacy_policies&gt;</source>
        <translation>《隐私条款》</translation>
    </message>
    <message>
        <source>,</source>
        <translation>、</translation>
    </message>
    <message>
        <source>&lt;account_written_off&gt;</source>
        <translation>《注销账号》</translation>
    </message>
    <message>
        <source>user_agreement</source>
        <translation>用户协议</translation>
    </message>
    <message>
        <source>privacy_policies</source>
        <translation>隐私条款</translation>
    </message>
    <message>
        <source>acount_written_off</source>
        <translation>注销账号</translation>
    </message>
    <message>
        <source>network error,please retry</source>
        <translation>网络异常，请重试</translation>
    </message>
    <message>
        <source>Password changed success</source>
        <translation>修改密码成功</translation>
    </message>
    <message>
        <source>upgrating %1</source>
        <translation>正在下载新版本 %1%</translation>
    </message>
    <message>
        <source>New version %1 downloaded, </source>
        <translation>新版本 %1 已下载，</translation>
    </message>
    <message>
        <source>update now</source>
        <translation>立刻更新</translation>
    </message>
</context>
<context>
    <name>VeskLoginLineEdit</name>
    <message>
        <source>nick</source>
        <translation>昵称</translation>
    </message>
    <message>
        <source>nick format tip</source>
        <translation>（2-10个字,支持中英文 数字 - _ ）</translation>
    </message>
    <message>
        <source>account</source>
        <translation>手机号</translation>
    </message>
    <message>
        <source>password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>password tip</source>
        <translation>（6-20个字符）</translation>
    </message>
    <message>
        <source>please input password again</source>
        <translation>请再次输入密码</translation>
    </message>
    <message>
        <source>v code</source>
        <translation>验证码</translation>
    </message>
    <message>
        <source>m code</source>
        <translation>短信验证码</translation>
    </message>
    <message>
        <source>please input</source>
        <translation>请输入</translation>
    </message>
    <message>
        <source>get m code</source>
        <translation>免费获取短信</translation>
    </message>
    <message>
        <source>format is not validate</source>
        <translation>格式不正确</translation>
    </message>
    <message>
        <source>password is not same</source>
        <translation>两次密码输入不一致</translation>
    </message>
    <message>
        <source>network error,please retry</source>
        <translation>网络异常，请重试</translation>
    </message>
    <message>
        <source>secs later to resend</source>
        <translation>秒后重新发送</translation>
    </message>
</context>
<context>
    <name>VeskLoginWidget</name>
    <message>
        <source>a little progress every day</source>
        <translation>每天进步一点点</translation>
    </message>
    <message>
        <source>login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>logining</source>
        <translation>正在登录</translation>
    </message>
    <message>
        <source>regist</source>
        <translation>注册</translation>
    </message>
    <message>
        <source>registing</source>
        <translation>正在注册</translation>
    </message>
    <message>
        <source>no account,go</source>
        <translation>没有账号，去</translation>
    </message>
    <message>
        <source>has account,please</source>
        <translation>已有账号，请</translation>
    </message>
    <message>
        <source>remember pwd,please</source>
        <translation>想起密码了？请</translation>
    </message>
    <message>
        <source>remember password</source>
        <translation>记住密码</translation>
    </message>
    <message>
        <source>forget password</source>
        <translation>忘记密码</translation>
    </message>
    <message>
        <source>Cooperation Account Login</source>
        <translation>合作账号一键登录</translation>
    </message>
    <message>
        <source>login means agree with</source>
        <translation>登录即表示同意</translation>
    </message>
    <message>
        <source>readed and agree with</source>
        <translation>已阅读并同意</translation>
    </message>
    <message>
        <source>&lt;user_agreement&gt;</source>
        <translation>《用户协议》</translation>
    </message>
    <message>
        <source>and</source>
        <translation>及</translation>
    </message>
    <message>
        <source>&lt;privacy_policies&gt;</source>
        <translation>《隐私条款》</translation>
    </message>
    <message>
        <source>user_agreement</source>
        <translation>用户协议</translation>
    </message>
    <message>
        <source>privacy_policies</source>
        <translation>隐私条款</translation>
    </message>
    <message>
        <source>please ensure ua</source>
        <translation>请先阅读并同意条款后注册</translation>
    </message>
    <message>
        <source>get password by phone</source>
        <translation>通过手机找回密码</translation>
    </message>
    <message>
        <source>next step</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>submit</source>
        <translation>确认提交</translation>
    </message>
    <message>
        <source>regist new user bind</source>
        <translation>注册新用户绑定</translation>
    </message>
    <message>
        <source>old user bind</source>
        <translation>已有账户登录绑定</translation>
    </message>
    <message>
        <source>regist bind</source>
        <translation>注册绑定</translation>
    </message>
    <message>
        <source>login bind</source>
        <translation>登录绑定</translation>
    </message>
    <message>
        <source>qq login</source>
        <translation>QQ登录</translation>
    </message>
    <message>
        <source>wechat login</source>
        <translation>微信登录</translation>
    </message>
    <message>
        <source>network error,please retry</source>
        <translation>网络异常，请重试</translation>
    </message>
</context>
<context>
    <name>VeskMainWidget</name>
    <message>
        <source>My Courses</source>
        <translation>我的课程</translation>
    </message>
    <message>
        <source>Students Exclusive</source>
        <translation>学员专享</translation>
    </message>
    <message>
        <source>App Setting</source>
        <translation>系统设置</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>常见问题</translation>
    </message>
    <message>
        <source>dark mode</source>
        <translation>夜间模式</translation>
    </message>
    <message>
        <source>light mode</source>
        <translation>白天模式</translation>
    </message>
    <message>
        <source>small app</source>
        <translation>小程序</translation>
    </message>
    <message>
        <source>logining</source>
        <translation>正在登录</translation>
    </message>
    <message>
        <source>getting</source>
        <translation>正在获取</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>已断开</translation>
    </message>
    <message>
        <source>There is no private message conversation yet</source>
        <translation>暂无任何会话</translation>
    </message>
    <message>
        <source>please login again</source>
        <translation>请重新登录</translation>
    </message>
    <message>
        <source>Password has been changed, please login again</source>
        <translation>密码已修改，请重新登录</translation>
    </message>
    <message>
        <source>new version %1 has downloaded, update now?</source>
        <translation>新版本 %1 已下载，是否立刻更新？</translation>
    </message>
    <message>
        <source>Are you sure you want to quit?</source>
        <translation>确定退出吗？</translation>
    </message>
    <message>
        <source>entering room</source>
        <translation>正在进入房间</translation>
    </message>
    <message>
        <source>im get kicked,resean is %1</source>
        <translation>聊天已被踢下线，原因：%1</translation>
    </message>
    <message>
        <source>im login failed</source>
        <translation>聊天登录失败</translation>
    </message>
    <message>
        <source>network error,please retry</source>
        <translation>网络异常，请重试</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the course? 
 After deleting, you will lose the relevant data</source>
        <translation>确定要删除课程吗？
删除课程后你将失去在该课程下的学习进度、学习提问等相关数据</translation>
    </message>
    <message>
        <source>class</source>
        <translation>课堂</translation>
    </message>
</context>
<context>
    <name>VeskStudyWidget</name>
    <message>
        <source>all star(%1)</source>
        <translation>全部（%1）</translation>
    </message>
    <message>
        <source>star1(%1)</source>
        <translation>1星（%1）</translation>
    </message>
    <message>
        <source>star2(%1)</source>
        <translation>2星（%1）</translation>
    </message>
    <message>
        <source>star3(%1)</source>
        <translation>3星（%1）</translation>
    </message>
    <message>
        <source>star4(%1)</source>
        <translation>4星（%1）</translation>
    </message>
    <message>
        <source>star5(%1)</source>
        <translation>5星（%1）</translation>
    </message>
    <message>
        <source>map is empty</source>
        <translation>直播间信息为空，暂时无法进入</translation>
    </message>
    <message>
        <source>geting course info</source>
        <translation>正在获取课程详情</translation>
    </message>
    <message>
        <source>geting lesson info</source>
        <translation>正在获取课件详情</translation>
    </message>
    <message>
        <source>All Courses</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Learning Courses</source>
        <translation>学习中</translation>
    </message>
    <message>
        <source>Overdue Courses</source>
        <translation>已过期</translation>
    </message>
    <message>
        <source>Hidden</source>
        <translation>已隐藏</translation>
    </message>
    <message>
        <source>No course</source>
        <translation>暂无课程</translation>
    </message>
    <message>
        <source>The maximum number of courses is 5</source>
        <translation>已达上限，最多可以置顶5个课程</translation>
    </message>
    <message>
        <source>Top courses successfully placed</source>
        <translation>已成功置顶课程</translation>
    </message>
    <message>
        <source>Top course cancelled successfully</source>
        <translation>已成功取消置顶课程</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>正在加载</translation>
    </message>
    <message>
        <source>Course Details</source>
        <translation>课程详情</translation>
    </message>
    <message>
        <source>Live broadcast</source>
        <translation>直播中</translation>
    </message>
    <message>
        <source>class hour</source>
        <translation>课时</translation>
    </message>
    <message>
        <source>curricula time</source>
        <translation>开课时间</translation>
    </message>
    <message>
        <source>valid until</source>
        <translation>有效期至</translation>
    </message>
    <message>
        <source>validity</source>
        <translation>有效期</translation>
    </message>
    <message>
        <source>course arrange</source>
        <translation>课程安排</translation>
    </message>
    <message>
        <source>course evaluate</source>
        <translation>课程评价</translation>
    </message>
    <message>
        <source>Leave your valuable score</source>
        <translation>留下你宝贵的打分</translation>
    </message>
    <message>
        <source>Leaving your opinion will help us do better~</source>
        <translation>留下你的观点有助于我们做得更好~</translation>
    </message>
    <message>
        <source>Anonymous evaluation</source>
        <translation>匿名评价</translation>
    </message>
    <message>
        <source>evaluation</source>
        <translation>评价</translation>
    </message>
    <message>
        <source>No evaluation</source>
        <translation>暂无评价</translation>
    </message>
    <message>
        <source>Learning as you go %1 days</source>
        <translation>有效期%1天</translation>
    </message>
    <message>
        <source>The wx_url address is empty</source>
        <translation>无效的课程地址</translation>
    </message>
    <message>
        <source>network error,please retry</source>
        <translation>网络异常，请重试</translation>
    </message>
    <message>
        <source>Please click on the little star</source>
        <translation>请点击小星星</translation>
    </message>
</context>
<context>
    <name>VeskQuickButton</name>
    <message>
        <source>room entrance</source>
        <translation>直播讲解中</translation>
    </message>
</context>
</TS>
