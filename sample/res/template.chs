{
    "Name": "名称",
    "Colour": "颜色",
    "Image": "图像",
    "Use image": "使用图像",
    "Reflectivity": "反射",
    "Highlight colour": "高光颜色",
    "Glossiness": "光泽度",
    "Relief": "凹凸",
    "Normal image": "法线图像",
    "Use normal image": "使用法线图像",
    "Opacity": "不透明度",
    "Refraction": "折射率",
    "Roughness": "粗糙度",
    "Metallic": "金属度"
}
