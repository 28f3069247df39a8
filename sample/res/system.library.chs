{
    "System Library": "系统材质库",
    "Lighting Library": "灯光库",
    "Customer Library": "用户材质库",
    "Generic": "常规",
    "Glass": "玻璃",
    "Metal": "金属",
    "Oak": "橡木",
    "Frosted glass": "磨砂玻璃",
    "Brushed steel": "拉丝钢"
}
