// Compiled with the execution character set CP936, so these literals reach
// the program as code page 936 bytes.
#include "app/welcome_text.h"

std::string WelcomeText() {
  static const char* const kLines[] = {
      "欢迎使用AVRDUDE的USBASP快速写操作工具。",
      "请把本执行程序和avrdude.exe 放同一目录。",
      "然后选择你要写入芯片的hex文件和芯片型号，",
      "输出区可以看到将要执行的命令。",
      "如果文件名为空白则代表不写。",
      "软件在打开的时候保留你上一次的设置。",
      "大部分时候你只要按\"写芯片\"一个键就可以完成工作。",
      "芯片型号请到config.ini里MCUTypeString项，按avrdude原参数的命名规则添加，",
      "用逗号分隔。本软件只支持简单的一键写芯片功能，本是自用软件，",
      "用得上的朋友随便用，用不上的朋友不要见怪。呵呵。",
      "谢谢！",
      "",
      "burnlark@example.org",
  };
  std::string text;
  for (std::size_t i = 0; i < sizeof kLines / sizeof kLines[0]; ++i) {
    if (i > 0) text += "\r\n";
    text += kLines[i];
  }
  return text;
}
